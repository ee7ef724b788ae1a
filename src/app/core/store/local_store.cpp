#include "core/store/local_store.h"

#include "core/store/format_error.h"
#include "core/store/json_reader.h"
#include "core/store/list_rows.h"
#include "core/store/note_summary.h"
#include "core/system/app_log.h"
#include "core/system/owner_only.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <sqlite3.h>
#include <string>

namespace velmo {
namespace {

constexpr const char* kCreateSchema = R"sql(
CREATE TABLE IF NOT EXISTS items (
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL,
  json TEXT,
  rev INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 0,
  deleted INTEGER NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS items_kind ON items(kind, deleted);
CREATE INDEX IF NOT EXISTS items_dirty ON items(dirty);
CREATE VIRTUAL TABLE IF NOT EXISTS notes_fts USING fts5(id UNINDEXED, title, body, tokenize='unicode61 remove_diacritics 2');
CREATE TABLE IF NOT EXISTS blobs (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  mime TEXT NOT NULL,
  size INTEGER NOT NULL,
  uploaded INTEGER NOT NULL DEFAULT 0,
  local_path TEXT
);
CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value TEXT);
PRAGMA user_version = 1;
)sql";

// Triggers of this connection only (never stored in the file) that count the writes of items' stored forms; the
// same columns as the list tables' triggers, so that a push marking items clean changes nothing.
constexpr const char* kCountItemWrites = R"sql(
CREATE TEMP TRIGGER IF NOT EXISTS items_written_insert AFTER INSERT ON main.items
BEGIN SELECT velmo_items_written(); END;
CREATE TEMP TRIGGER IF NOT EXISTS items_written_update AFTER UPDATE OF json, kind, deleted ON main.items
BEGIN SELECT velmo_items_written(); END;
CREATE TEMP TRIGGER IF NOT EXISTS items_written_delete AFTER DELETE ON main.items
BEGIN SELECT velmo_items_written(); END;
)sql";

void countItemWrite(sqlite3_context* context, int, sqlite3_value**) {
  ++*static_cast<quint64*>(sqlite3_user_data(context));
  sqlite3_result_null(context);
}

// The list form of every live note: one row per note that exists (trashed included), written with the note in
// the same transaction, stored in list order so that reading the list is one pass. Triggers drop a row as soon as its
// note's JSON, kind or deletion mark changes, also when a writer that does not know this table (an older build) makes
// the change; a note whose row is missing is read from its JSON until the next write or the next open fills it in.
// Times are microseconds since the epoch.
constexpr const char* kCreateNoteList = R"sql(
DROP TABLE IF EXISTS note_summaries;
CREATE TABLE IF NOT EXISTS note_list (
  pinned INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  item INTEGER NOT NULL,
  id TEXT NOT NULL,
  title TEXT NOT NULL,
  folder_id TEXT,
  tags TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  trashed_at INTEGER,
  preview TEXT NOT NULL,
  PRIMARY KEY (pinned, updated_at, item)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS note_list_item ON note_list(item);
CREATE TRIGGER IF NOT EXISTS note_list_stale AFTER UPDATE OF json, kind, deleted ON items
BEGIN DELETE FROM note_list WHERE item = old.rowid; END;
CREATE TRIGGER IF NOT EXISTS note_list_gone AFTER DELETE ON items
BEGIN DELETE FROM note_list WHERE item = old.rowid; END;
)sql";

// The list form of every live task: all its fields as columns, so the task list is read and ordered by SQL
// without decoding JSON. Kept exactly like note_list. `due` is the Julian day of the due date.
constexpr const char* kCreateTaskList = R"sql(
CREATE TABLE IF NOT EXISTS task_list (
  item INTEGER PRIMARY KEY,
  id TEXT NOT NULL,
  title TEXT NOT NULL,
  details TEXT,
  due INTEGER,
  due_time TEXT,
  high INTEGER NOT NULL,
  done INTEGER NOT NULL,
  done_at INTEGER,
  note_id TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  trashed_at INTEGER
);
CREATE TRIGGER IF NOT EXISTS task_list_stale AFTER UPDATE OF json, kind, deleted ON items
BEGIN DELETE FROM task_list WHERE item = old.rowid; END;
CREATE TRIGGER IF NOT EXISTS task_list_gone AFTER DELETE ON items
BEGIN DELETE FROM task_list WHERE item = old.rowid; END;
)sql";

// The base of each item: the version this device and the service last agreed on (pulled, or pushed and accepted),
// as its compact JSON text. A three-way merge splits later differences into this device's and the service's. Items
// stored before the table existed have none until their next pull or push. A row goes with its item.
constexpr const char* kCreateItemBases = R"sql(
CREATE TABLE IF NOT EXISTS item_bases (id TEXT PRIMARY KEY, json TEXT NOT NULL);
CREATE TRIGGER IF NOT EXISTS item_bases_gone AFTER DELETE ON items
BEGIN DELETE FROM item_bases WHERE id = old.id; END;
)sql";

// The texts of the changes that went out and whose answers have not been recorded yet: when the service took one
// but the answer was lost (a dropped connection, a crash of either side), a later push meets that text as the
// server's version, and it is this device's own, not another device's edit to merge with. A later push of the
// same item may be lost as well, so each item keeps its last few. Rows go with their item.
constexpr const char* kCreateUnansweredPushes = R"sql(
CREATE TABLE IF NOT EXISTS unanswered_pushes (id TEXT NOT NULL, json TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS unanswered_pushes_id ON unanswered_pushes(id);
CREATE TRIGGER IF NOT EXISTS unanswered_pushes_gone AFTER DELETE ON items
BEGIN DELETE FROM unanswered_pushes WHERE id = old.id; END;
)sql";
constexpr int kUnansweredPushesKept = 8;

constexpr std::string_view kPutTaskRow =
    "INSERT OR REPLACE INTO task_list(item, id, title, details, due, due_time, high, done, done_at, note_id,\n"
    "created_at, updated_at, trashed_at)\n"
    "SELECT rowid, id, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12 FROM items WHERE id = ?1";

// The task list order: open first; dated before undated, earlier dates first; high priority first; the most
// recently updated first (the same order as Task::listedBefore).
constexpr std::string_view kListedTasks =
    "SELECT id, title, details, due, due_time, high, done, done_at, note_id, created_at, updated_at, trashed_at\n"
    "FROM task_list ORDER BY done, due IS NULL, due, high DESC, updated_at DESC";

constexpr std::string_view kLiveTaskCount = "SELECT count(*) FROM items WHERE kind = 'task' AND deleted = 0";

constexpr std::string_view kUnlistedTasks =
    "SELECT i.id, coalesce(i.json, '') FROM items i WHERE i.kind = 'task' AND i.deleted = 0\n"
    "AND NOT EXISTS (SELECT 1 FROM task_list t WHERE t.item = i.rowid)";

constexpr std::string_view kPutListRow =
    "INSERT INTO note_list(item, id, title, folder_id, pinned, tags, created_at, updated_at, trashed_at, preview)\n"
    "SELECT rowid, id, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9 FROM items WHERE id = ?1";

// Every listed note in list order, straight from the list table: the items rows are not read.
constexpr std::string_view kListedNotes =
    "SELECT id, title, folder_id, pinned, tags, created_at, updated_at, trashed_at, preview FROM note_list\n"
    "ORDER BY pinned DESC, updated_at DESC";

// Live notes without a list row. Only the (kind, deleted) index is walked, so the JSON is read just for them.
// A list row exists only for a live note, so the list is complete when it has as many rows as there are live
// notes, which the index counts without touching the items.
constexpr std::string_view kLiveNoteCount = "SELECT count(*) FROM items WHERE kind = 'note' AND deleted = 0";
constexpr std::string_view kUnlistedNotes =
    "SELECT i.id, coalesce(i.json, '') FROM items i WHERE i.kind = 'note' AND i.deleted = 0\n"
    "AND NOT EXISTS (SELECT 1 FROM note_list l WHERE l.item = i.rowid)";

// One live note: its list row, or its JSON when it has none.
constexpr std::string_view kOneNote =
    "SELECT i.id, l.title, l.folder_id, l.pinned, l.tags, l.created_at, l.updated_at, l.trashed_at, l.preview,\n"
    "CASE WHEN l.item IS NULL THEN coalesce(i.json, '') END\n"
    "FROM items i LEFT JOIN note_list l ON l.item = i.rowid WHERE i.id = ? AND i.kind = 'note' AND i.deleted = 0";

constexpr std::string_view kUpsert =
    "INSERT INTO items(id, kind, json, rev, dirty, deleted, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?)\n"
    "ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, json = excluded.json, dirty = excluded.dirty,\n"
    "deleted = excluded.deleted, updated_at = excluded.updated_at";
constexpr std::string_view kUpsertWithRev =
    "INSERT INTO items(id, kind, json, rev, dirty, deleted, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?)\n"
    "ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, json = excluded.json, dirty = excluded.dirty,\n"
    "deleted = excluded.deleted, updated_at = excluded.updated_at, rev = excluded.rev";

std::string utf8(const QString& text) {
  return text.toStdString();
}

// Decodes a stored item JSON text; a text that is not a JSON object fails with the item id in the message.
Json decodeStored(const QString& id, std::string_view text) {
  try {
    Json json = parseJson(text);
    if (!json.is_object()) throw FormatError("not a JSON object");
    return json;
  } catch (const std::exception& e) {
    throw FormatError("item " + utf8(id) + ": stored JSON does not decode: " + e.what());
  }
}

template <typename Record> Record decodeRecord(const QString& id, std::string_view text) {
  Json json = decodeStored(id, text);
  try {
    return Record::fromJson(id, std::move(json));
  } catch (const FormatError& e) {
    throw FormatError("item " + utf8(id) + ": " + e.what());
  }
}

std::optional<qint64> optionalMicros(const std::optional<Timestamp>& time) {
  return time ? std::optional(time->micros()) : std::nullopt;
}

// A note without a list row, from its id and JSON; a row that does not decode fails naming the item.
NoteSummary decodedSummary(const SqliteStatement& row, int jsonColumn) {
  return NoteSummary::of(decodeRecord<Note>(row.text(0), row.textView(jsonColumn)));
}

void restrictDatabaseFiles(const QString& path) {
  for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")})
    OwnerOnly::restrictFile(file);
}

BlobInfo readBlob(const SqliteStatement& row) {
  return BlobInfo{
      .id = row.text(0),
      .name = row.text(1),
      .mime = row.text(2),
      .size = row.integer(3),
      .uploaded = row.integer(4) != 0,
      .localPath = row.optionalText(5),
  };
}

} // namespace

std::unique_ptr<LocalStore> LocalStore::open(const QString& path) {
  // The items are plaintext. SQLite gives the WAL and shared-memory files the mode of the database file, so a
  // database that starts owner-only keeps them owner-only too; files of an earlier version are tightened.
  if (!QFileInfo::exists(path)) {
    QFile created(path);
    if (!created.open(QIODevice::WriteOnly))
      throw SqliteError(SQLITE_CANTOPEN,
                        "cannot create " + path.toStdString() + ": " + created.errorString().toStdString());
  }
  restrictDatabaseFiles(path);
  std::unique_ptr<LocalStore> store(new LocalStore(path));
  store->migrate();
  restrictDatabaseFiles(path);
  return store;
}

LocalStore::LocalStore(const QString& path) : db_(path), search_(db_) {}

void LocalStore::migrate() {
  db_.exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
  // A save of a long note writes some megabytes of pages. The page cache holds them all instead of spilling them
  // early, statement journals (a write with triggers inside a transaction) stay in memory instead of a temporary
  // file, and the log is copied into the database only once it is large: the owner checkpoints when the user
  // is idle, so saves do not pay for it.
  db_.exec(("PRAGMA cache_size=-16384; PRAGMA temp_store=MEMORY; PRAGMA wal_autocheckpoint=" +
            std::to_string(kCheckpointPages))
               .c_str());
  qint64 version = 0;
  {
    auto q = db_.query("PRAGMA user_version");
    if (q->step()) version = q->integer(0);
  }
  Transaction tx(db_);
  if (version < kSchemaVersion) db_.exec(kCreateSchema);
  db_.exec(kCreateNoteList);
  db_.exec(kCreateTaskList);
  db_.exec(kCreateItemBases);
  db_.exec(kCreateUnansweredPushes);
  fillLists();
  versions_ = std::make_unique<VersionStore>(db_);
  search_.migrate();
  tx.commit();
  const int registered = sqlite3_create_function_v2(db_.handle(), "velmo_items_written", 0, SQLITE_UTF8, &itemWrites_,
                                                    countItemWrite, nullptr, nullptr, nullptr);
  if (registered != SQLITE_OK) throw SqliteError(registered, sqlite3_errmsg(db_.handle()));
  db_.exec(kCountItemWrites);
}

void LocalStore::putListRow(const NoteSummary& summary) {
  {
    auto q = db_.query("DELETE FROM note_list WHERE item = (SELECT rowid FROM items WHERE id = ?)");
    q->bind(1, summary.id).run();
  }
  auto q = db_.query(kPutListRow);
  q->bind(1, summary.id)
      .bind(2, summary.title)
      .bind(3, summary.folderId)
      .bind(4, summary.pinned)
      .bind(5, std::string_view(tagsText(summary.tags)))
      .bind(6, summary.createdAt.micros())
      .bind(7, summary.updatedAt.micros())
      .bind(8, optionalMicros(summary.trashedAt))
      .bind(9, summary.preview)
      .run();
}

template <typename Record, typename Decode>
QList<Record> LocalStore::unlistedRows(std::string_view sql, Decode decode, bool reportUnreadableRows) {
  QList<Record> found;
  auto q = db_.query(sql);
  while (q->step()) {
    try {
      found.push_back(decode(q->text(0), q->textView(1)));
    } catch (const FormatError& e) {
      // Left out of the list, as every list read does with a row that does not read.
      if (reportUnreadableRows) reportUnreadable(q->text(0), e);
    }
  }
  return found;
}

QList<NoteSummary> LocalStore::unlistedNotes(bool reportUnreadableRows) {
  return unlistedRows<NoteSummary>(
      kUnlistedNotes,
      [](const QString& id, std::string_view json) { return NoteSummary::of(decodeRecord<Note>(id, json)); },
      reportUnreadableRows);
}

QList<Task> LocalStore::unlistedTasks(bool reportUnreadableRows) {
  return unlistedRows<Task>(kUnlistedTasks, decodeRecord<Task>, reportUnreadableRows);
}

void LocalStore::putTaskRow(const Task& task) {
  auto q = db_.query(kPutTaskRow);
  q->bind(1, task.id)
      .bind(2, task.title)
      .bind(3, task.details)
      .bind(4, task.due ? std::optional(task.due->toJulianDay()) : std::nullopt)
      .bind(5, task.dueTime)
      .bind(6, task.priority == TaskPriority::high)
      .bind(7, task.done)
      .bind(8, optionalMicros(task.doneAt))
      .bind(9, task.noteId)
      .bind(10, task.createdAt.micros())
      .bind(11, task.updatedAt.micros())
      .bind(12, optionalMicros(task.trashedAt))
      .run();
}

void LocalStore::fillLists() {
  // Rows that do not decode stay unlisted: list reads meet them and record them.
  for (const NoteSummary& summary : unlistedNotes(false))
    putListRow(summary);
  for (const Task& task : unlistedTasks(false))
    putTaskRow(task);
}

qint64 LocalStore::count(std::string_view sql) {
  auto q = db_.query(sql);
  return q->step() ? q->integer(0) : 0;
}

// --- items ---

void LocalStore::put(const QString& id, ItemKind kind, const Json& json, bool dirty, bool deleted,
                     std::optional<qint64> rev, const Note* decoded) {
  // The row and its full-text entry change together, so a crash cannot leave the index behind the items.
  Transaction tx(db_);
  upsertItem(id, kind, json.dump(), dirty, deleted, rev);
  if (kind == ItemKind::note) {
    if (deleted) {
      search_.dropNote(id);
      versions_->removeNote(id);
    } else {
      std::optional<Note> read;
      const Note& note = decoded != nullptr ? *decoded : read.emplace(Note::fromJson(id, json));
      indexNote(note, note.plainText());
    }
  }
  if (kind == ItemKind::task) {
    std::optional<Task> task;
    if (!deleted) {
      try {
        task = Task::fromJson(id, json);
      } catch (const FormatError&) {
        // A task that does not read gets no list row; the task list leaves it out and records it.
      }
    }
    if (task) {
      putTaskRow(*task);
      search_.putTask(*task);
    } else {
      search_.dropTask(id);
    }
  }
  tx.commit();
}

void LocalStore::upsertItem(const QString& id, ItemKind kind, std::string_view json, bool dirty, bool deleted,
                            std::optional<qint64> rev) {
  auto q = db_.query(rev ? kUpsertWithRev : kUpsert);
  q->bind(1, id)
      .bind(2, kindName(kind))
      .bind(3, json)
      .bind(4, rev.value_or(0))
      .bind(5, dirty)
      .bind(6, deleted)
      .bind(7, isoText(Timestamp::now()));
  q->run();
}

void LocalStore::indexNote(const Note& note, const QString& plainText) {
  if (note.trashedAt) {
    search_.dropNote(note.id);
  } else {
    const QByteArray body = plainText.toUtf8();
    search_.putNote(note.id, note.title, std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
  }
  // The upsert dropped the old list row (trigger); this is the new one.
  putListRow(NoteSummary::of(note, plainText));
}

void LocalStore::saveNote(const Note& note) {
  put(note.id, ItemKind::note, note.toJson(), true, false, std::nullopt, &note);
}

void LocalStore::saveNote(const Note& note, std::string_view documentText, const QString& plainText) {
  Transaction tx(db_);
  upsertItem(note.id, ItemKind::note, note.toJsonText(documentText), true, false, std::nullopt);
  indexNote(note, plainText);
  tx.commit();
}

void LocalStore::checkpoint() {
  db_.exec("PRAGMA wal_checkpoint(PASSIVE)");
}

void LocalStore::saveTask(const Task& task) {
  put(task.id, ItemKind::task, task.toJson(), true);
}

void LocalStore::saveFolder(const Folder& folder) {
  put(folder.id, ItemKind::folder, folder.toJson(), true);
}

void LocalStore::deleteForever(const QString& id, ItemKind kind) {
  put(id, kind, Json::object(), true, true);
}

void LocalStore::applyRemote(const QString& id, ItemKind kind, qint64 rev, const std::optional<Json>& json) {
  Transaction tx(db_);
  put(id, kind, json.value_or(Json::object()), false, !json.has_value(), rev);
  setBaseText(id, json ? json->dump() : std::string());
  forgetUnansweredPush(id);
  tx.commit();
}

std::optional<Json> LocalStore::base(const QString& id) {
  auto q = db_.query("SELECT json FROM item_bases WHERE id = ?");
  q->bind(1, id);
  if (!q->step()) return std::nullopt;
  return decodeStored(id, q->textView(0));
}

void LocalStore::setBaseText(const QString& id, std::string_view json) {
  if (json.empty()) {
    auto q = db_.query("DELETE FROM item_bases WHERE id = ?");
    q->bind(1, id).run();
    return;
  }
  auto q =
      db_.query("INSERT INTO item_bases(id, json) VALUES(?, ?) ON CONFLICT(id) DO UPDATE SET json = excluded.json");
  q->bind(1, id).bind(2, json).run();
}

void LocalStore::recordUnansweredPush(const QString& id, std::string_view json) {
  Transaction tx(db_);
  auto q = db_.query("INSERT INTO unanswered_pushes(id, json) SELECT ?1, ?2 WHERE NOT EXISTS "
                     "(SELECT 1 FROM unanswered_pushes WHERE id = ?1 AND json = ?2)");
  q->bind(1, id).bind(2, json).run();
  auto trim = db_.query("DELETE FROM unanswered_pushes WHERE id = ?1 AND rowid NOT IN "
                        "(SELECT rowid FROM unanswered_pushes WHERE id = ?1 ORDER BY rowid DESC LIMIT ?2)");
  trim->bind(1, id).bind(2, kUnansweredPushesKept).run();
  tx.commit();
}

std::vector<std::string> LocalStore::unansweredPushes(const QString& id) {
  auto q = db_.query("SELECT json FROM unanswered_pushes WHERE id = ? ORDER BY rowid DESC");
  q->bind(1, id);
  std::vector<std::string> texts;
  while (q->step())
    texts.emplace_back(q->textView(0));
  return texts;
}

void LocalStore::forgetUnansweredPush(const QString& id) {
  auto q = db_.query("DELETE FROM unanswered_pushes WHERE id = ?");
  q->bind(1, id).run();
}

void LocalStore::setRev(const QString& id, qint64 rev) {
  auto q = db_.query("UPDATE items SET rev = ? WHERE id = ?");
  q->bind(1, rev).bind(2, id).run();
}

std::optional<Note> LocalStore::note(const QString& id) {
  auto q = db_.query("SELECT json FROM items WHERE id = ? AND kind = 'note' AND deleted = 0");
  q->bind(1, id);
  if (!q->step()) return std::nullopt;
  return decodeRecord<Note>(id, q->textView(0));
}

void LocalStore::reportUnreadable(const QString& id, const FormatError& error) {
  if (unreadableReported_.contains(id)) return;
  unreadableReported_.insert(id);
  AppLog::error(QStringLiteral("store"), error);
}

template <typename Record> QList<Record> LocalStore::readAll(ItemKind kind) {
  auto q = db_.query("SELECT id, json FROM items WHERE kind = ? AND deleted = 0");
  q->bind(1, kindName(kind));
  QList<Record> records;
  while (q->step()) {
    // One row that does not read must not make every list (and start-up with it) fail: it is left out and
    // recorded once.
    const QString id = q->text(0);
    try {
      records.push_back(decodeRecord<Record>(id, q->textView(1)));
    } catch (const FormatError& e) {
      reportUnreadable(id, e);
    }
  }
  return records;
}

QList<Note> LocalStore::notes() {
  return readAll<Note>(ItemKind::note);
}

QList<NoteSummary> LocalStore::noteSummaries() {
  const qint64 live = count(kLiveNoteCount);
  QList<NoteSummary> summaries;
  summaries.reserve(live);
  {
    auto q = db_.query(kListedNotes);
    while (q->step())
      summaries.push_back(listedSummary(*q));
  }
  if (live == summaries.size()) return summaries;
  summaries.append(unlistedNotes(true));
  // The notes read from their JSON join the sorted rest; their keys are fields already, computed once.
  std::stable_sort(summaries.begin(), summaries.end(), NoteSummary::listedBefore);
  return summaries;
}

std::optional<NoteSummary> LocalStore::noteSummary(const QString& id) {
  auto q = db_.query(kOneNote);
  q->bind(1, id);
  if (!q->step()) return std::nullopt;
  if (!q->isNull(9)) return decodedSummary(*q, 9);
  return listedSummary(*q);
}

QList<Task> LocalStore::tasks() {
  const qint64 live = count(kLiveTaskCount);
  QList<Task> tasks;
  tasks.reserve(live);
  {
    auto q = db_.query(kListedTasks);
    while (q->step())
      tasks.push_back(listedTask(*q));
  }
  if (live == tasks.size()) return tasks;
  tasks.append(unlistedTasks(true));
  std::stable_sort(tasks.begin(), tasks.end(), Task::listedBefore);
  return tasks;
}

QList<Folder> LocalStore::folders() {
  QList<Folder> folders = readAll<Folder>(ItemKind::folder);
  std::stable_sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.name < b.name; // plain UTF-16 code-unit order, case-sensitive
  });
  return folders;
}

std::optional<LocalItem> LocalStore::local(const QString& id) {
  auto q = db_.query("SELECT rev, dirty, json, deleted FROM items WHERE id = ?");
  q->bind(1, id);
  if (!q->step()) return std::nullopt;
  LocalItem item{.dirty = q->integer(1) != 0, .json = std::nullopt, .rev = q->integer(0)};
  if (q->integer(3) == 0) item.json = decodeStored(id, q->textView(2));
  return item;
}

QList<DirtyItem> LocalStore::dirtyItems(int limit) {
  auto q = db_.query("SELECT id, kind, json, rev, deleted FROM items WHERE dirty = 1 LIMIT ?");
  q->bind(1, limit);
  QList<DirtyItem> items;
  while (q->step()) {
    DirtyItem item;
    item.id = q->text(0);
    try {
      item.kind = kindFromName(q->text(1));
    } catch (const FormatError& e) {
      throw FormatError("item " + utf8(item.id) + ": " + e.what());
    }
    item.baseRev = q->integer(3);
    item.deleted = q->integer(4) != 0;
    if (!item.deleted) {
      item.text = q->textView(2);
      item.json = decodeStored(item.id, item.text);
    }
    items.push_back(std::move(item));
  }
  return items;
}

void LocalStore::markPushed(const QString& id, qint64 rev, const std::string& pushedJson) {
  // Clean only when the row still holds what went out: a deletion made while an edit was in flight (or an edit
  // made while a deletion was) is a change the service has not seen yet.
  Transaction tx(db_);
  auto q = db_.query("UPDATE items SET rev = ?1, dirty = CASE WHEN (deleted = 1 AND ?2 = '') OR "
                     "(deleted = 0 AND json = ?2) THEN 0 ELSE 1 END WHERE id = ?3");
  q->bind(1, rev).bind(2, std::string_view(pushedJson)).bind(3, id).run();
  // What went out is what the service now holds, also when the row was edited meanwhile.
  setBaseText(id, pushedJson);
  forgetUnansweredPush(id);
  tx.commit();
}

// --- meta ---

namespace {
const QString kOwnerKey = QStringLiteral("owner");
} // namespace

std::optional<QString> LocalStore::owner() {
  return meta(kOwnerKey);
}

void LocalStore::setOwner(const QString& sub) {
  setMeta(kOwnerKey, sub);
}

std::optional<QString> LocalStore::meta(const QString& key) {
  auto q = db_.query("SELECT value FROM meta WHERE key = ?");
  q->bind(1, key);
  if (!q->step()) return std::nullopt;
  return q->optionalText(0);
}

void LocalStore::setMeta(const QString& key, const QString& value) {
  auto q = db_.query("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  q->bind(1, key).bind(2, value).run();
}

// --- search ---

QStringList LocalStore::searchTerms(const QString& query) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  QStringList terms;
  for (auto it = word.globalMatch(query); it.hasNext();)
    terms << it.next().captured();
  return terms;
}

QString LocalStore::matchExpression(const QStringList& terms) {
  QStringList quoted;
  quoted.reserve(terms.size());
  for (const QString& term : terms)
    quoted << u'"' + term + QStringLiteral("\"*");
  return quoted.join(u' ');
}

QString LocalStore::filePath() const {
  const char* file = sqlite3_db_filename(db_.handle(), "main");
  return file ? QString::fromUtf8(file) : QString();
}

QStringList LocalStore::searchNoteIds(const QString& query) {
  const QStringList terms = searchTerms(query);
  if (terms.isEmpty()) return {};
  auto q = db_.query("SELECT id FROM notes_fts WHERE notes_fts MATCH ? ORDER BY rank LIMIT 200");
  q->bind(1, matchExpression(terms));
  QStringList ids;
  while (q->step())
    ids << q->text(0);
  return ids;
}

// --- blobs ---

void LocalStore::putBlob(const BlobInfo& blob) {
  auto q = db_.query("INSERT INTO blobs(id, name, mime, size, uploaded, local_path) VALUES(?, ?, ?, ?, ?, ?)\n"
                     "ON CONFLICT(id) DO UPDATE SET uploaded = excluded.uploaded, local_path = excluded.local_path");
  q->bind(1, blob.id)
      .bind(2, blob.name)
      .bind(3, blob.mime)
      .bind(4, blob.size)
      .bind(5, blob.uploaded)
      .bind(6, blob.localPath)
      .run();
}

std::optional<BlobInfo> LocalStore::blob(const QString& id) {
  auto q = db_.query("SELECT id, name, mime, size, uploaded, local_path FROM blobs WHERE id = ?");
  q->bind(1, id);
  if (!q->step()) return std::nullopt;
  return readBlob(*q);
}

QList<BlobInfo> LocalStore::pendingBlobs() {
  QStringList ids;
  {
    auto q = db_.query("SELECT id FROM blobs WHERE uploaded = 0 AND local_path IS NOT NULL");
    while (q->step())
      ids << q->text(0);
  }
  QList<BlobInfo> blobs;
  for (const QString& id : ids) {
    if (auto info = blob(id)) blobs.push_back(std::move(*info));
  }
  return blobs;
}

void LocalStore::wipe() {
  // Deleted rows stay readable in freed pages, in the write-ahead log and in the search index's segments until
  // something overwrites them. So the index is rebuilt from its (now empty) content, the file is rebuilt without
  // the freed pages, and the log is copied in and cut to nothing; only then is the wipe done.
  {
    Transaction tx(db_);
    db_.exec("DELETE FROM items; DELETE FROM blobs; DELETE FROM meta; DELETE FROM note_list; DELETE FROM task_list;");
    search_.clear();
    versions_->clear();
    tx.commit();
  }
  db_.exec("VACUUM");
  auto q = db_.query("PRAGMA wal_checkpoint(TRUNCATE)");
  if (!q->step() || q->integer(0) != 0)
    throw SqliteError(SQLITE_BUSY, "the wipe could not empty the database's write-ahead log");
}

} // namespace velmo
