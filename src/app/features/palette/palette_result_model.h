#pragma once

#include "features/palette/palette_entry.h"

#include <QAbstractListModel>
#include <QList>

namespace velmo {

// One shown row of the palette: a command or an entry of the index, copied so the row lives as long as the list.
struct PaletteRow {
  PaletteKind kind = PaletteKind::command;
  QString id;
  QString title;
  QString key;    // folded title, for marking the matched letters
  QString detail; // folder name, or a task's due date
  Icon icon;
  QString shortcut; // in the platform's own form, "Ctrl+Shift+N"
  bool done = false;
};

// The palette's results, best first.
class PaletteResultModel : public QAbstractListModel {
  Q_OBJECT

public:
  enum Role { KindRole = Qt::UserRole + 1, IdRole, ShortcutRole, DetailRole };

  explicit PaletteResultModel(QObject* parent = nullptr);

  void setRows(QList<PaletteRow> rows, QString foldedQuery);
  const PaletteRow* rowAt(int row) const;
  const QString& query() const { return query_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

private:
  QList<PaletteRow> rows_;
  QString query_;
};

} // namespace velmo
