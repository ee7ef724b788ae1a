/*
 * Keeps the items in three lists and the order of display in a separate vector of small rows, each
 * a kind plus an index into the list of that kind. The two setters build a new vector and pass it
 * with its lists to replace, which tells the view either that contents changed or that rows moved.
 * Lists and rows are swapped together, because an index means nothing against another list. The
 * lookups by row number go through rowAt, so a number out of range gives null or none.
 */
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
// The prefix differs from the one for a task in the trash, so id 7 gives "t-7" here and "task-7"
// there.
QString foundTaskKey(const QString& id) {
  return QStringLiteral("t-") + id;
}
QString groupKey(NoteListModel::Group group) {
  return group == NoteListModel::Group::tasks ? QStringLiteral("group-tasks") : QStringLiteral("group-notes");
}

QString trashKeys() {
  return velmo::tr(QStringLiteral("Ctrl+R восстанавливает, Delete удаляет навсегда"),
                   QStringLiteral("Ctrl+R restores, Delete deletes forever"));
}

// A title of nothing but spaces counts as untitled; any other title comes back as it is, with its
// outer spaces.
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

// The pointer goes into rows_, so it must not be kept past the next replace.
const NoteListModel::Row* NoteListModel::rowAt(int row) const {
  return row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? &rows_[static_cast<std::size_t>(row)] : nullptr;
}

// A row has one kind, so at most one of these lookups succeeds; a row out of range gets an empty
// key.
QString NoteListModel::keyAt(int row) const {
  if (const NoteSummary* note = noteAt(row)) return noteKey(note->id);
  if (const Task* task = taskAt(row)) return taskKey(task->id);
  if (const TaskHit* hit = foundTaskAt(row)) return foundTaskKey(hit->task.id);
  if (const std::optional<Group> group = headerAt(row)) return groupKey(*group);
  return {};
}

// Two notes and one task become the rows note 0, note 1, trashed task 0. The rows are built while
// the lists still have their sizes, before they are moved away.
void NoteListModel::setRows(QList<NoteSummary> notes, QList<Task> tasks) {
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(notes.size() + tasks.size()));
  for (qsizetype i = 0; i < notes.size(); ++i)
    rows.push_back({Kind::note, i});
  for (qsizetype i = 0; i < tasks.size(); ++i)
    rows.push_back({Kind::trashedTask, i});
  tasksExpanded_ = false;
  replace(std::move(notes), std::move(tasks), {}, std::move(rows));
}

void NoteListModel::setFound(QList<NoteSummary> notes, QList<TaskHit> tasks, bool tasksExpanded) {
  std::vector<Row> rows;
  if (!tasks.isEmpty()) {
    rows.push_back({Kind::header, static_cast<qsizetype>(Group::tasks)});
    // With five tasks and two notes, the collapsed list has a header, three tasks, a header and
    // two notes, seven rows in all. The full task list is still stored, so the header can count
    // all five.
    const qsizetype shown = tasksExpanded ? tasks.size() : std::min(tasks.size(), kCollapsedTasks);
    for (qsizetype i = 0; i < shown; ++i)
      rows.push_back({Kind::foundTask, i});
    if (!notes.isEmpty()) rows.push_back({Kind::header, static_cast<qsizetype>(Group::notes)});
  }
  for (qsizetype i = 0; i < notes.size(); ++i)
    rows.push_back({Kind::note, i});
  // Set before replace, because its signals can make a view read the flag at once.
  tasksExpanded_ = tasksExpanded;
  replace(std::move(notes), {}, std::move(tasks), std::move(rows));
}

// The lists are parameters so that replace can identify rows of the new lists as well as of the
// ones now shown. The row's index must fit the list passed for its kind.
NoteListModel::Identity NoteListModel::identityOf(const Row& row, const QList<NoteSummary>& notes,
                                                  const QList<Task>& tasks, const QList<TaskHit>& found) {
  switch (row.kind) {
  case Kind::note:
    return {row.kind, 0, notes[row.index].id};
  case Kind::trashedTask:
    return {row.kind, 0, tasks[row.index].id};
  case Kind::foundTask:
    return {row.kind, 0, found[row.index].task.id};
  case Kind::header:
    // A header's index is its group. Both headers have an empty id, so only the group tells them
    // apart.
    return {row.kind, row.index, {}};
  }
  return {};
}

void NoteListModel::replace(QList<NoteSummary> notes, QList<Task> tasks, QList<TaskHit> found, std::vector<Row> rows) {
  // Rows are compared by kind and id, not by their keys: building two keys for each of 100,000 rows cost more than
  // everything else a save in a large vault does.
  const auto newIdentity = [&](std::size_t at) { return identityOf(rows[at], notes, tasks, found); };
  // Reads the members at the time of the call: the old rows until the lists are moved in below,
  // the new rows after that. The lambda above reads the parameters, so it is of no use once they
  // have been moved from.
  const auto shownIdentity = [&](std::size_t at) { return identityOf(rows_[at], notes_, tasks_, found_); };
  // Order counts too: the same items in another order are not the same rows.
  const bool sameRows = [&] {
    if (rows.size() != rows_.size()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (newIdentity(i) != shownIdentity(i)) return false;
    return true;
  }();
  // The same items stand in the same places, so persistent indexes are still right and only
  // titles, previews or dates may need repainting.
  if (sameRows) {
    notes_ = std::move(notes);
    tasks_ = std::move(tasks);
    found_ = std::move(found);
    rows_ = std::move(rows);
    // An empty list has no first or last index to report.
    if (rowCount() > 0) emit dataChanged(index(0), index(rowCount() - 1));
    return;
  }

  // Emitted before the persistent indexes are read, because views and selection models may create
  // some in answer to this signal, and those must be remapped too.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  // The few rows the view holds on to (its current row, the selection), looked for in one pass over the new rows.
  QHash<QString, QList<qsizetype>> wantedById;
  std::vector<Identity> wanted;
  wanted.reserve(static_cast<std::size_t>(before.size()));
  for (const QModelIndex& old : before) {
    // The identity has to be taken while the old rows are still in place. Entry i of wanted
    // belongs to entry i of before; one id can have several entries, for instance when a note and
    // a task share it.
    wanted.push_back(shownIdentity(static_cast<std::size_t>(old.row())));
    wantedById[wanted.back().id].append(static_cast<qsizetype>(wanted.size() - 1));
  }

  notes_ = std::move(notes);
  tasks_ = std::move(tasks);
  found_ = std::move(found);
  rows_ = std::move(rows);

  // Starts out as invalid indexes, so an item that is no longer listed loses its persistent index
  // instead of passing it to whatever took its row.
  QModelIndexList after(before.size());
  // Without persistent indexes the hash is empty and the scan is skipped.
  for (std::size_t row = 0; row < rows_.size() && !wantedById.isEmpty(); ++row) {
    const Identity identity = shownIdentity(row);
    const auto candidates = wantedById.constFind(identity.id);
    if (candidates == wantedById.cend()) continue;
    for (const qsizetype at : *candidates)
      if (wanted[static_cast<std::size_t>(at)] == identity) after[at] = index(static_cast<int>(row));
  }
  // Must come before layoutChanged, whose listeners read their persistent indexes again.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int NoteListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant NoteListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  switch (role) {
  case Qt::DisplayRole:
    if (const NoteSummary* note = noteAt(row)) return note->title;
    if (const Task* task = taskAt(row)) return task->title;
    if (const TaskHit* hit = foundTaskAt(row)) return hit->task.title;
    return {};
  case IdRole:
    if (const NoteSummary* note = noteAt(row)) return note->id;
    if (const Task* task = taskAt(row)) return task->id;
    if (const TaskHit* hit = foundTaskAt(row)) return hit->task.id;
    return {};
  case AutomationIdRole:
    return keyAt(row);
  case Qt::AccessibleTextRole:
    if (const NoteSummary* note = noteAt(row))
      return shownTitle(note->title, QStringLiteral("Без названия"), QStringLiteral("Untitled"));
    if (const Task* task = taskAt(row))
      return shownTitle(task->title, QStringLiteral("Задача без названия"), QStringLiteral("Untitled task"));
    if (const TaskHit* hit = foundTaskAt(row))
      return shownTitle(hit->task.title, QStringLiteral("Задача без названия"), QStringLiteral("Untitled task"));
    // Counts the found tasks, not the listed ones: "Tasks, 5" even while three are shown.
    if (const std::optional<Group> group = headerAt(row)) {
      return *group == Group::tasks
                 ? velmo::tr(QStringLiteral("Задачи, "), QStringLiteral("Tasks, ")) + QString::number(found_.size())
                 : velmo::tr(QStringLiteral("Заметки, "), QStringLiteral("Notes, ")) + QString::number(notes_.size());
    }
    return {};
  case Qt::AccessibleDescriptionRole:
    if (foundTaskAt(row) != nullptr)
      return velmo::tr(QStringLiteral("найденная задача, Enter открывает"), QStringLiteral("found task, Enter opens"));
    if (const NoteSummary* note = noteAt(row)) return noteDescription(*note);
    if (taskAt(row) != nullptr)
      return velmo::tr(QStringLiteral("задача в корзине, "), QStringLiteral("task in the trash, ")) + trashKeys();
    return {};
  default:
    return {};
  }
}

Qt::ItemFlags NoteListModel::flags(const QModelIndex& index) const {
  // A group header is tapped, never selected.
  if (headerAt(index.row())) return Qt::ItemIsEnabled;
  return QAbstractListModel::flags(index);
}

const NoteSummary* NoteListModel::noteAt(int row) const {
  const Row* r = rowAt(row);
  return r != nullptr && r->kind == Kind::note ? &notes_[r->index] : nullptr;
}

const Task* NoteListModel::taskAt(int row) const {
  const Row* r = rowAt(row);
  return r != nullptr && r->kind == Kind::trashedTask ? &tasks_[r->index] : nullptr;
}

const TaskHit* NoteListModel::foundTaskAt(int row) const {
  const Row* r = rowAt(row);
  return r != nullptr && r->kind == Kind::foundTask ? &found_[r->index] : nullptr;
}

std::optional<NoteListModel::Group> NoteListModel::headerAt(int row) const {
  const Row* r = rowAt(row);
  if (r == nullptr || r->kind != Kind::header) return std::nullopt;
  return static_cast<Group>(r->index);
}

// Gives the row, not the place in notes_: after a header, two found tasks and a second header, the
// first note is at row 4. Only note rows are compared, so a task with the same id does not match.
int NoteListModel::rowOfNote(const QString& id) const {
  for (std::size_t row = 0; row < rows_.size(); ++row)
    if (rows_[row].kind == Kind::note && notes_[rows_[row].index].id == id) return static_cast<int>(row);
  return -1;
}

} // namespace velmo
