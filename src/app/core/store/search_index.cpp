#include "core/store/search_index.h"

namespace velmo {
namespace {

constexpr const char* kCreateTaskIndex = R"sql(
CREATE VIRTUAL TABLE tasks_fts USING fts5(title, details, tokenize='unicode61 remove_diacritics 2');
INSERT INTO tasks_fts(rowid, title, details) SELECT item, title, coalesce(details, '') FROM task_list
WHERE trashed_at IS NULL;
)sql";

bool tableExists(SqliteDb& db, std::string_view name) {
  auto q = db.query("SELECT 1 FROM sqlite_master WHERE name = ?");
  q->bind(1, name);
  return q->step();
}

} // namespace

void SearchIndex::migrate() {
  if (!tableExists(db_, "tasks_fts")) db_.exec(kCreateTaskIndex);
}

void SearchIndex::dropNote(const QString& id) {
  // A note's full-text row shares the rowid of its item row. The id column is not indexed, so finding the
  // row by id would scan the whole index on every write and make bulk writes quadratic.
  auto q = db_.query("DELETE FROM notes_fts WHERE rowid = (SELECT rowid FROM items WHERE id = ?)");
  q->bind(1, id).run();
}

bool SearchIndex::noteHolds(const QString& id, const QString& title, std::string_view plainText) {
  auto q = db_.query("SELECT title, body FROM notes_fts WHERE rowid = (SELECT rowid FROM items WHERE id = ?)");
  q->bind(1, id);
  if (!q->step()) return false;
  return q->textView(1) == plainText && q->text(0) == title;
}

void SearchIndex::putNote(const QString& id, const QString& title, std::string_view plainText) {
  // Indexing a long note again costs far more than reading its row back: a save that changes neither title nor
  // text (a to-do ticked, a word made bold, a pin) keeps the row it has.
  if (noteHolds(id, title, plainText)) return;
  dropNote(id);
  auto q = db_.query("INSERT INTO notes_fts(rowid, id, title, body) VALUES((SELECT rowid FROM items WHERE id = "
                     "?1), ?1, ?2, ?3)");
  q->bind(1, id).bind(2, title).bind(3, plainText).run();
}

void SearchIndex::dropTask(const QString& id) {
  auto q = db_.query("DELETE FROM tasks_fts WHERE rowid = (SELECT rowid FROM items WHERE id = ?)");
  q->bind(1, id).run();
}

void SearchIndex::putTask(const Task& task) {
  dropTask(task.id);
  if (task.trashedAt) return;
  auto q = db_.query("INSERT INTO tasks_fts(rowid, title, details) VALUES((SELECT rowid FROM items WHERE id = ?1), "
                     "?2, ?3)");
  q->bind(1, task.id).bind(2, task.title).bind(3, task.details.value_or(QString())).run();
}

void SearchIndex::clear() {
  db_.exec("DELETE FROM notes_fts; DELETE FROM tasks_fts; INSERT INTO notes_fts(notes_fts) VALUES('rebuild'); "
           "INSERT INTO tasks_fts(tasks_fts) VALUES('rebuild');");
}

} // namespace velmo
