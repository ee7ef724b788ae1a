#include "core/store/local_store.h"

#include "core/store/format_error.h"

#include <QRegularExpression>
#include <algorithm>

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

constexpr std::string_view kUpsert =
    "INSERT INTO items(id, kind, json, rev, dirty, deleted, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?)\n"
    "ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, json = excluded.json, dirty = excluded.dirty,\n"
    "deleted = excluded.deleted, updated_at = excluded.updated_at";
constexpr std::string_view kUpsertWithRev =
    "INSERT INTO items(id, kind, json, rev, dirty, deleted, updated_at) VALUES(?, ?, ?, ?, ?, ?, ?)\n"
    "ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, json = excluded.json, dirty = excluded.dirty,\n"
    "deleted = excluded.deleted, updated_at = excluded.updated_at, rev = excluded.rev";

std::string utf8(const QString& text) { return text.toStdString(); }

// Decodes a stored item JSON text; a text that is not a JSON object fails with the item id in the message.
Json decodeStored(const QString& id, std::string_view text) {
  try {
    Json json = Json::parse(text.begin(), text.end());
    if (!json.is_object()) throw FormatError("not a JSON object");
    return json;
  } catch (const std::exception& e) {
    throw FormatError("item " + utf8(id) + ": stored JSON does not decode: " + e.what());
  }
}

template <typename Record>
Record decodeRecord(const QString& id, std::string_view text) {
  Json json = decodeStored(id, text);
  try {
    return Record::fromJson(id, std::move(json));
  } catch (const FormatError& e) {
    throw FormatError("item " + utf8(id) + ": " + e.what());
  }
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

}  // namespace

std::unique_ptr<LocalStore> LocalStore::open(const QString& path) {
  std::unique_ptr<LocalStore> store(new LocalStore(path));
  store->migrate();
  return store;
}

LocalStore::LocalStore(const QString& path) : db_(path) {}

void LocalStore::migrate() {
  db_.exec("PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;");
  qint64 version = 0;
  {
    auto q = db_.query("PRAGMA user_version");
    if (q->step()) version = q->integer(0);
  }
  if (version >= kSchemaVersion) return;
  Transaction tx(db_);
  db_.exec(kCreateSchema);
  tx.commit();
}

// --- items ---

void LocalStore::put(const QString& id, ItemKind kind, const Json& json, bool dirty, bool deleted,
                     std::optional<qint64> rev) {
  // The row and its full-text entry change together, so a crash cannot leave the index behind the items.
  Transaction tx(db_);
  {
    auto q = db_.query(rev ? kUpsertWithRev : kUpsert);
    q->bind(1, id)
        .bind(2, kindName(kind))
        .bind(3, std::string_view(json.dump()))
        .bind(4, rev.value_or(0))
        .bind(5, dirty)
        .bind(6, deleted)
        .bind(7, isoText(Timestamp::now()));
    q->run();
  }
  if (kind == ItemKind::note) {
    // A note's full-text row shares the rowid of its item row. The id column is not indexed, so finding the
    // row by id would scan the whole index on every write and make bulk writes quadratic.
    {
      auto q = db_.query("DELETE FROM notes_fts WHERE rowid = (SELECT rowid FROM items WHERE id = ?)");
      q->bind(1, id).run();
    }
    if (!deleted) {
      const Note note = Note::fromJson(id, json);
      if (!note.trashedAt) {
        auto q = db_.query(
            "INSERT INTO notes_fts(rowid, id, title, body) VALUES((SELECT rowid FROM items WHERE id = ?1), ?1, ?2, ?3)");
        q->bind(1, id).bind(2, note.title).bind(3, note.plainText()).run();
      }
    }
  }
  tx.commit();
}

void LocalStore::saveNote(const Note& note) { put(note.id, ItemKind::note, note.toJson(), true); }

void LocalStore::saveTask(const Task& task) { put(task.id, ItemKind::task, task.toJson(), true); }

void LocalStore::saveFolder(const Folder& folder) { put(folder.id, ItemKind::folder, folder.toJson(), true); }

void LocalStore::deleteForever(const QString& id, ItemKind kind) { put(id, kind, Json::object(), true, true); }

void LocalStore::applyRemote(const QString& id, ItemKind kind, qint64 rev, const std::optional<Json>& json) {
  put(id, kind, json.value_or(Json::object()), false, !json.has_value(), rev);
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

template <typename Record>
QList<Record> LocalStore::readAll(ItemKind kind) {
  auto q = db_.query("SELECT id, json FROM items WHERE kind = ? AND deleted = 0");
  q->bind(1, kindName(kind));
  QList<Record> records;
  while (q->step()) records.push_back(decodeRecord<Record>(q->text(0), q->textView(1)));
  return records;
}

QList<Note> LocalStore::notes() { return readAll<Note>(ItemKind::note); }

QList<Task> LocalStore::tasks() { return readAll<Task>(ItemKind::task); }

QList<Folder> LocalStore::folders() {
  QList<Folder> folders = readAll<Folder>(ItemKind::folder);
  std::stable_sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
    if (a.order != b.order) return a.order < b.order;
    return a.name < b.name;  // plain UTF-16 code-unit order, case-sensitive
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
    if (!item.deleted) item.json = decodeStored(item.id, q->textView(2));
    items.push_back(std::move(item));
  }
  return items;
}

void LocalStore::markPushed(const QString& id, qint64 rev, const std::string& pushedJson) {
  auto q = db_.query(
      "UPDATE items SET rev = ?, dirty = CASE WHEN json = ? OR deleted = 1 THEN 0 ELSE 1 END WHERE id = ?");
  q->bind(1, rev).bind(2, std::string_view(pushedJson)).bind(3, id).run();
}

// --- meta ---

std::optional<QString> LocalStore::meta(const QString& key) {
  auto q = db_.query("SELECT value FROM meta WHERE key = ?");
  q->bind(1, key);
  if (!q->step()) return std::nullopt;
  return q->optionalText(0);
}

void LocalStore::setMeta(const QString& key, const QString& value) {
  auto q = db_.query(
      "INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
  q->bind(1, key).bind(2, value).run();
}

// --- search ---

QStringList LocalStore::searchTerms(const QString& query) {
  static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"),
                                       QRegularExpression::UseUnicodePropertiesOption);
  QStringList terms;
  for (auto it = word.globalMatch(query); it.hasNext();) terms << it.next().captured();
  return terms;
}

QString LocalStore::matchExpression(const QStringList& terms) {
  QStringList quoted;
  quoted.reserve(terms.size());
  for (const QString& term : terms) quoted << u'"' + term + QStringLiteral("\"*");
  return quoted.join(u' ');
}

QStringList LocalStore::searchNoteIds(const QString& query) {
  const QStringList terms = searchTerms(query);
  if (terms.isEmpty()) return {};
  auto q = db_.query("SELECT id FROM notes_fts WHERE notes_fts MATCH ? ORDER BY rank LIMIT 200");
  q->bind(1, matchExpression(terms));
  QStringList ids;
  while (q->step()) ids << q->text(0);
  return ids;
}

// --- blobs ---

void LocalStore::putBlob(const BlobInfo& blob) {
  auto q = db_.query(
      "INSERT INTO blobs(id, name, mime, size, uploaded, local_path) VALUES(?, ?, ?, ?, ?, ?)\n"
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
    while (q->step()) ids << q->text(0);
  }
  QList<BlobInfo> blobs;
  for (const QString& id : ids) {
    if (auto info = blob(id)) blobs.push_back(std::move(*info));
  }
  return blobs;
}

void LocalStore::wipe() {
  Transaction tx(db_);
  db_.exec("DELETE FROM items; DELETE FROM notes_fts; DELETE FROM blobs; DELETE FROM meta;");
  tx.commit();
}

}  // namespace velmo
