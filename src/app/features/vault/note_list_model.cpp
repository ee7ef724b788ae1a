#include "features/vault/note_list_model.h"

#include "core/l10n/l10n.h"
#include "core/ui/v_format.h"

#include <QHash>
#include <QStringList>

namespace velmo {

namespace {

// Notes and tasks have separate id spaces; a row's key tells them apart.
QString noteKey(const QString& id) {
  return QStringLiteral("note-") + id;
}
QString taskKey(const QString& id) {
  return QStringLiteral("task-") + id;
}

QString trashKeys() {
  return velmo::tr(QStringLiteral("Ctrl+R восстанавливает, Delete удаляет навсегда"),
                   QStringLiteral("Ctrl+R restores, Delete deletes forever"));
}

QString shownTitle(const QString& title, const QString& untitledRu, const QString& untitledEn) {
  return title.trimmed().isEmpty() ? velmo::tr(untitledRu, untitledEn) : title;
}

// What a screen reader says after a note's title: pinned, the age, the preview, and in the trash the keys that
// restore or delete it.
QString noteDescription(const NoteSummary& note) {
  QStringList parts;
  if (note.pinned) parts << velmo::tr(QStringLiteral("закреплена"), QStringLiteral("pinned"));
  parts << velmo::tr(QStringLiteral("изменена "), QStringLiteral("edited ")) + VFormat::ago(note.updatedAt.toLocal());
  if (!note.preview.isEmpty()) parts << note.preview;
  if (note.trashedAt) parts << trashKeys();
  return parts.join(QStringLiteral(", "));
}

} // namespace

NoteListModel::NoteListModel(QObject* parent) : QAbstractListModel(parent) {}

QString NoteListModel::keyAt(int row) const {
  if (const NoteSummary* note = noteAt(row)) return noteKey(note->id);
  if (const Task* task = taskAt(row)) return taskKey(task->id);
  return {};
}

void NoteListModel::setRows(QList<NoteSummary> notes, QList<Task> tasks) {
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
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
    return;
  }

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
    after.append(found == rows.constEnd() ? QModelIndex() : index(*found));
  }
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int NoteListModel::rowCount(const QModelIndex& parent) const {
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
  case Qt::AccessibleTextRole:
    if (const NoteSummary* note = noteAt(row))
      return shownTitle(note->title, QStringLiteral("Без названия"), QStringLiteral("Untitled"));
    if (const Task* task = taskAt(row))
      return shownTitle(task->title, QStringLiteral("Задача без названия"), QStringLiteral("Untitled task"));
    return {};
  case Qt::AccessibleDescriptionRole:
    if (const NoteSummary* note = noteAt(row)) return noteDescription(*note);
    if (taskAt(row) != nullptr)
      return velmo::tr(QStringLiteral("задача в корзине, "), QStringLiteral("task in the trash, ")) + trashKeys();
    return {};
  default:
    return {};
  }
}

const NoteSummary* NoteListModel::noteAt(int row) const {
  return row >= 0 && row < notes_.size() ? &notes_[row] : nullptr;
}

const Task* NoteListModel::taskAt(int row) const {
  const qsizetype taskRow = row - notes_.size();
  return taskRow >= 0 && taskRow < tasks_.size() ? &tasks_[taskRow] : nullptr;
}

int NoteListModel::rowOfNote(const QString& id) const {
  for (qsizetype row = 0; row < notes_.size(); ++row)
    if (notes_[row].id == id) return static_cast<int>(row);
  return -1;
}

} // namespace velmo
