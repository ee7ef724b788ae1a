/*
 * Holds the rows of one search together with the query that found them and serves both to the list
 * view and its delegate.
 */
#include "features/palette/palette_result_model.h"

namespace velmo {

PaletteResultModel::PaletteResultModel(QObject* parent) : QAbstractListModel(parent) {}

// Rows and query change within one reset, so a repaint cannot mark one query's letters in
// another's rows.
void PaletteResultModel::setRows(QList<PaletteRow> rows, QString foldedQuery) {
  beginResetModel();
  rows_ = std::move(rows);
  query_ = std::move(foldedQuery);
  endResetModel();
}

// Null for a row out of range, including the -1 of an invalid index. The pointer holds until the
// next setRows().
const PaletteRow* PaletteResultModel::rowAt(int row) const {
  return row >= 0 && row < rows_.size() ? &rows_[row] : nullptr;
}

int PaletteResultModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PaletteResultModel::data(const QModelIndex& index, int role) const {
  const PaletteRow* row = rowAt(index.row());
  if (row == nullptr) return {};
  switch (role) {
  case Qt::DisplayRole:
  case Qt::AccessibleTextRole:
    return row->title;
  case KindRole:
    return static_cast<int>(row->kind);
  case IdRole:
    return row->id;
  case ShortcutRole:
    return row->shortcut;
  case DetailRole:
    return row->detail;
  default:
    return {};
  }
}

} // namespace velmo
