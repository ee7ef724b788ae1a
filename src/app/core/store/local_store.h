#pragma once

#include "core/store/model.h"
#include "core/store/note_summary.h"
#include "core/store/search_index.h"
#include "core/store/sqlite_db.h"
#include "core/store/version_store.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

class FormatError;

// One attachment row.
struct BlobInfo {
  QString id;
  QString name;
  QString mime;
  qint64 size = 0;
  bool uploaded = false;
  std::optional<QString> localPath;
};

// What `LocalStore::local` knows about one item row.
struct LocalItem {
  bool dirty = false;
  std::optional<Json> json; // none for a deletion
  qint64 rev = 0;
};

// A row with a local change the service has not accepted yet.
struct DirtyItem {
  QString id;
  ItemKind kind = ItemKind::note;
  std::optional<Json> json; // none for a deletion
  std::string text;         // the stored JSON text, to be sealed as it is; "" for a deletion
  qint64 baseRev = 0;
  bool deleted = false;
};

// Every item of the signed-in account in plaintext, with sync bookkeeping, a full-text index over the notes,
// the attachment rows and a small key-value table, in one SQLite file. Synchronous, one thread, no cache.
// SQLite failures reach the caller as SqliteError; a stored item that does not decode fails the read with a
// FormatError naming the item id.
class LocalStore {
public:
  using Transaction = SqliteTransaction;

  static constexpr int kSchemaVersion = 1;
  static constexpr int kMaxSearchResults = 200;
  // Pages of write-ahead log after which a write copies the log into the database itself (16 MB).
  static constexpr int kCheckpointPages = 4096;

  // Opens (creating) the database file and brings its schema up to date.
  static std::unique_ptr<LocalStore> open(const QString& path);

  std::optional<Note> note(const QString& id);
  // Every note that is not deleted (trashed included) in list order (pinned first, then most recently
  // updated), read from the stored summaries: no document is decoded. A row without a usable summary (written
  // behind the store's back) is decoded instead, and fails the read when it does not decode.
  QList<NoteSummary> noteSummaries();
  std::optional<NoteSummary> noteSummary(const QString& id); // none when deleted or not a note
  // Full records with their documents, for work on the whole vault (export); lists read noteSummaries().
  QList<Note> notes(); // not deleted, trashed included; no particular order
  // Every task that is not deleted (trashed included) in list order (Task::listedBefore), read from the stored
  // task rows without decoding JSON; rows that do not read are left out and recorded.
  QList<Task> tasks();
  QList<Folder> folders(); // not deleted; by order, then by name
  // Changes whenever an item's stored form (its JSON, kind or deletion mark) is written through this store, so a
  // reader may keep what it built from the items until then. A rollback changes it again.
  quint64 itemsVersion() const { return itemWrites_ + db_.rollbacks(); }

  void saveNote(const Note& note);
  // The same as saveNote() for `note` with the document whose compact JSON text is `documentText` and whose
  // Note::plainText() is `plainText` (`note.doc` is not read): the editor has both at hand without the tree.
  void saveNote(const Note& note, std::string_view documentText, const QString& plainText);
  void saveTask(const Task& task);
  void saveFolder(const Folder& folder);
  // Turns the row into a dirty tombstone.
  void deleteForever(const QString& id, ItemKind kind);
  // A change from the service: clean, with its revision; none = a deletion.
  void applyRemote(const QString& id, ItemKind kind, qint64 rev, const std::optional<Json>& json);
  void setRev(const QString& id, qint64 rev);
  // The version of the item this device and the service last agreed on: the last one pulled, or pushed and
  // accepted (applyRemote and markPushed keep it). None for an item never agreed on, or deleted.
  std::optional<Json> base(const QString& id);
  // The text of a change about to go out, kept with the item's last few unanswered ones
  // until an answer is recorded (markPushed, or applyRemote once the conflict it met is resolved). A server version
  // equal to one of them, newest first, is this device's own change whose answer was lost.
  void recordUnansweredPush(const QString& id, std::string_view json);
  std::vector<std::string> unansweredPushes(const QString& id);

  std::optional<LocalItem> local(const QString& id);
  QList<DirtyItem> dirtyItems(int limit);
  // Records the revision the service gave a pushed change; the row stays dirty when its JSON text is no longer
  // `pushedJson` (edited during the push), except for a tombstone.
  void markPushed(const QString& id, qint64 rev, const std::string& pushedJson);

  // The account (identity "sub") whose items the store holds; none for a store that has not recorded it.
  // Kept in the meta table, so a wipe forgets it.
  std::optional<QString> owner();
  void setOwner(const QString& sub);

  std::optional<QString> meta(const QString& key);
  void setMeta(const QString& key, const QString& value);

  // Ids of the notes whose title or text has a word starting with each term of `query`, best match first.
  QStringList searchNoteIds(const QString& query);
  // The terms of a query: maximal runs of Unicode letters and digits.
  static QStringList searchTerms(const QString& query);
  // The full-text expression for the terms: each one a quoted prefix term, all required.
  static QString matchExpression(const QStringList& terms);
  // The database file, for readers with connections of their own (NoteSearch).
  QString filePath() const;

  void putBlob(const BlobInfo& blob);
  std::optional<BlobInfo> blob(const QString& id);
  QList<BlobInfo> pendingBlobs();

  // Copies the write-ahead log into the database file as far as readers allow. Writes leave that to this call
  // until the log reaches kCheckpointPages.
  void checkpoint();

  // Empties every table, keeping the schema, and leaves none of the deleted text in the database file, its
  // write-ahead log or the search index. Throws SqliteError when that cannot be made sure of. Attachment files on
  // disk are left alone.
  void wipe();

  // A transaction scope over this store; nested scopes are savepoints. Every write above also runs in its
  // own scope, so a batch (a pulled page and its "since" mark) commits or rolls back as one. Never keep a
  // scope open across a co_await: writes made meanwhile by other code would join it and share its fate.
  [[nodiscard]] Transaction transaction() { return Transaction(db_); }

  // The notes' earlier versions, in the same database. A note deleted for good takes its versions with it.
  VersionStore& versions() { return *versions_; }

  // The connection itself, for tests and diagnostics.
  SqliteDb& database() { return db_; }

private:
  explicit LocalStore(const QString& path);

  void migrate();
  void fillLists();
  void putListRow(const NoteSummary& summary);
  void putTaskRow(const Task& task);
  // Live notes or tasks that have no list row, decoded from their JSON; rows that do not decode are left out.
  template <typename Record, typename Decode>
  QList<Record> unlistedRows(std::string_view sql, Decode decode, bool reportUnreadableRows);
  QList<NoteSummary> unlistedNotes(bool reportUnreadableRows);
  QList<Task> unlistedTasks(bool reportUnreadableRows);
  qint64 count(std::string_view sql);
  // `note`: the decoded form of `json` when the caller has it, so that a save does not decode the note again.
  void put(const QString& id, ItemKind kind, const Json& json, bool dirty, bool deleted = false,
           std::optional<qint64> rev = std::nullopt, const Note* note = nullptr);
  void upsertItem(const QString& id, ItemKind kind, std::string_view json, bool dirty, bool deleted,
                  std::optional<qint64> rev);
  void setBaseText(const QString& id, std::string_view json); // "" forgets the base
  void forgetUnansweredPush(const QString& id);
  // The note's full-text row (none while trashed) and its list row.
  void indexNote(const Note& note, const QString& plainText);
  template <typename Record> QList<Record> readAll(ItemKind kind);
  // Lists leave out a row that does not read; it is recorded in the error log once per process.
  void reportUnreadable(const QString& id, const FormatError& error);

  SqliteDb db_;
  std::unique_ptr<VersionStore> versions_;
  SearchIndex search_;
  QSet<QString> unreadableReported_; // rows left out of lists, recorded once each
  quint64 itemWrites_ = 0;           // counted by this connection's own triggers
};

} // namespace velmo
