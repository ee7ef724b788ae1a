/*
 * Presents notes followed by tasks as one flat list, where a row number below the note count means
 * a note and the rest mean tasks. setRows replaces both lists and tells attached views either that
 * contents changed or that rows moved. In the second case it matches rows by key, so that a view's
 * selection and current row follow their items.
 */
#include "features/vault/note_list_model.h"

#include <QHash>

namespace velmo {

namespace {

// Notes and tasks have separate id spaces; a row's key tells them apart.
QString noteKey(const QString& id) {
  return QStringLiteral("note-") + id;
}
QString taskKey(const QString& id) {
  return QStringLiteral("task-") + id;
}

} // namespace

NoteListModel::NoteListModel(QObject* parent) : QAbstractListModel(parent) {}

QString NoteListModel::keyAt(int row) const {
  if (const NoteSummary* note = noteAt(row)) return noteKey(note->id);
  if (const Task* task = taskAt(row)) return taskKey(task->id);
  return {};
}

void NoteListModel::setRows(QList<NoteSummary> notes, QList<Task> tasks) {
  // The same ids in the same order mean that at most the contents differ, so a repaint is enough
  // and persistent indexes stay valid as they are.
  const bool sameRows = [&] {
    if (notes.size() != notes_.size() || tasks.size() != tasks_.size()) return false;
    for (qsizetype i = 0; i < notes.size(); ++i)
      if (notes[i].id != notes_[i].id) return false;
    for (qsizetype i = 0; i < tasks.size(); ++i)
      if (tasks[i].id != tasks_[i].id) return false;
    return true;
  }();
  if (sameRows) {
    notes_ = std::move(notes);
    tasks_ = std::move(tasks);
    // An empty model has no first or last row to report.
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
    return;
  }

  // Must be sent before the rows change: views store their persistent indexes in response, and the
  // keys below have to be read from the old lists.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  QList<QString> keys;
  keys.reserve(before.size());
  for (const QModelIndex& old : before)
    keys.append(keyAt(old.row()));

  notes_ = std::move(notes);
  tasks_ = std::move(tasks);

  QHash<QString, int> rows;
  rows.reserve(rowCount());
  for (int row = 0; row < rowCount(); ++row)
    rows.insert(keyAt(row), row);
  QModelIndexList after;
  after.reserve(before.size());
  for (const QString& key : keys) {
    const auto found = rows.constFind(key);
    // A row that has gone maps to an invalid index, which drops it from the selection. If a new
    // note is put above one at row 1, that one's index moves to row 2.
    after.append(found == rows.constEnd() ? QModelIndex() : index(*found));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int NoteListModel::rowCount(const QModelIndex& parent) const {
  // A flat list has rows just under the root, so an actual row has no children.
  return parent.isValid() ? 0 : static_cast<int>(notes_.size() + tasks_.size());
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  switch (role) {
  case Qt::DisplayRole:
    if (const NoteSummary* note = noteAt(row)) return note->title;
    if (const Task* task = taskAt(row)) return task->title;
    return {};
  case IdRole:
    if (const NoteSummary* note = noteAt(row)) return note->id;
    if (const Task* task = taskAt(row)) return task->id;
    return {};
  case AutomationIdRole:
    return keyAt(row);
  default:
    return {};
  }
}

const NoteSummary* NoteListModel::noteAt(int row) const {
  return row >= 0 && row < notes_.size() ? &notes_[row] : nullptr;
}

const Task* NoteListModel::taskAt(int row) const {
  // With 3 notes, row 4 is task 1, and row 2 gives -1, which the range check turns into null.
  const qsizetype taskRow = row - notes_.size();
  return taskRow >= 0 && taskRow < tasks_.size() ? &tasks_[taskRow] : nullptr;
}

int NoteListModel::rowOfNote(const QString& id) const {
  for (qsizetype row = 0; row < notes_.size(); ++row)
    if (notes_[row].id == id) return static_cast<int>(row);
  return -1;
}

} // namespace velmo
