#pragma once

#include "core/store/model.h"

#include <QDate>
#include <QHash>
#include <QStyledItemDelegate>

namespace velmo {

class TaskListModel;

// Paints the rows of the tasks list — group headers and task tiles — and turns taps into requests. Requests are
// signalled from the event loop, never from inside the view's own mouse handling, since they change the model.
class TaskRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

public:
  static constexpr int kHeaderHeight = 44;
  static constexpr int kOneLineHeight = 52;
  static constexpr int kTwoLineHeight = 74;

  // Where the parts of a task tile lie inside its row.
  struct TileGeometry {
    QRect tile;  // the highlighted area
    QRect check; // the 40 × 40 tap area
    QRect dot;   // empty without high priority
    QRect title;
    QRect link;  // empty without a linked note
    QRect badge; // empty without a due date
    bool twoLines = false;
  };

  TaskRowDelegate(const TaskListModel& model, QObject* parent = nullptr);

  // The day and language the rows are drawn for; forgets the cached row texts.
  void setContext(QDate today, bool english);

  TileGeometry tileGeometry(const QRect& row, const Task& task) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
  void checkTapped(const QString& taskId);
  void openRequested(const QString& taskId);
  void completedToggled();

protected:
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
  struct RowTexts {
    QString title;
    QString due;
    bool overdue = false;
  };
  const RowTexts& textsOf(const Task& task) const;
  void paintHeader(QPainter& p, const QStyleOptionViewItem& option, const QModelIndex& index) const;
  void paintTask(QPainter& p, const QStyleOptionViewItem& option, const Task& task) const;

  const TaskListModel& model_;
  QDate today_;
  bool english_ = false;
  mutable QHash<QString, RowTexts> texts_;
  // The width rows were last measured for: one width serves every row of a list.
  mutable int rowWidth_ = 0;
};

} // namespace velmo
