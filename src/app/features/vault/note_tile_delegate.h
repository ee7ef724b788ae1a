#pragma once

#include "features/tasks/trash_task_tile.h"
#include "features/vault/note_list_model.h"

#include <QStyledItemDelegate>

namespace velmo {

struct NoteSummary;

// Paints the rows of the note list — `NoteTile`s, in the trash `TrashTaskTile`s, in search results the group headers
// and `FoundTaskTile`s — and turns taps on their buttons into requests. Requests are signalled from the event loop,
// never from inside the view's own mouse handling, since they change the model.
class NoteTileDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  static constexpr int kOneLineHeight = 50;
  static constexpr int kTwoLineHeight = 70;
  static constexpr int kButtonSize = 30;
  static constexpr int kHeaderHeight = 44;

  enum class Part { none, restore, deleteForever };

  // Where the parts of a note tile lie inside its row.
  struct TileGeometry {
    QRect tile;
    QRect pin; // empty when not pinned
    QRect title;
    QRect age;
    QRect preview;       // empty without a preview
    QRect restore;       // trash only
    QRect deleteForever; // trash only
  };

  NoteTileDelegate(const NoteListModel& model, QObject* parent = nullptr);

  void setInTrash(bool inTrash) { inTrash_ = inTrash; }
  void setEnglish(bool english) { english_ = english; }

  TileGeometry tileGeometry(const QRect& row, const NoteSummary& note) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

signals:
  void restoreNoteRequested(const QString& noteId);
  void deleteNoteRequested(const QString& noteId);
  void taskPartTapped(const QString& taskId, TrashTaskTile::Part part);

protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
  Part partAt(const TileGeometry& geometry, const QPoint& point) const;
  void paintNote(QPainter& p, const QStyleOptionViewItem& option, const NoteSummary& note, int row) const;
  void paintHeader(QPainter& p, const QStyleOptionViewItem& option, NoteListModel::Group group) const;

  const NoteListModel& model_;
  bool inTrash_ = false;
  bool english_ = false;
  // The row and button under the pointer, for the buttons' hover look.
  int hoveredRow_ = -1;
  Part hoveredPart_ = Part::none;
  TrashTaskTile::Part hoveredTaskPart_ = TrashTaskTile::Part::none;
};

} // namespace velmo
