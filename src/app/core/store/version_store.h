#pragma once

#include "core/store/note_version.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmo {

class SqliteDb;

// The sync bookkeeping of one stored version.
struct LocalVersion {
  qint64 rev = 0;
  bool dirty = false;
  bool deleted = false;
};

// A version with a change the service has not accepted yet: its JSON text to seal, or a deletion.
struct DirtyVersion {
  QString id;
  std::string text; // "" for a deletion
  qint64 baseRev = 0;
  bool deleted = false;
};

// The earlier versions of every note, in the local store's database, with the same sync bookkeeping as items
// (revision, dirty mark, tombstones). A note's versions mostly repeat each other, so each distinct top-level block
// of a note is stored once and a version keeps the list of its blocks; large blocks are compressed.
// Synchronous, one thread; SQLite failures reach the caller as SqliteError.
class VersionStore {
public:
  // Creates the tables when missing. `db` outlives the store.
  explicit VersionStore(SqliteDb& db);

  // A version taken on this device, to be pushed. False (and nothing stored) when the note's newest version says
  // the same (title and document).
  bool addLocal(const NoteVersion& version);
  // A version from the service, clean with its revision; none = deleted there (the row goes). A version of a note
  // that is deleted for good here becomes a deletion to push.
  void applyRemote(const QString& id, qint64 rev, const std::optional<NoteVersion>& version);

  std::optional<LocalVersion> local(const QString& id);
  // Live versions of the note, newest first, each with what changed against the one before it.
  QList<VersionEntry> list(const QString& noteId);
  // The whole version, none when unknown or deleted; FormatError when its stored parts do not read.
  std::optional<NoteVersion> version(const QString& id);
  std::optional<Timestamp> newestTime(const QString& noteId);
  // Ids of the notes that have live versions.
  QStringList notesWithVersions();

  // The version becomes a dirty tombstone: its content goes at once, the deletion is pushed like any.
  void remove(const QString& id);
  // Every version of the note, the same way (the note was deleted for good).
  void removeNote(const QString& noteId);
  // Removes the versions the thinning rule no longer keeps (see versionsToThin); their ids.
  QStringList thin(const QString& noteId, Timestamp now);

  // At most `limit` changes, and no more versions once their texts reach `maxBytes` (at least one is given).
  QList<DirtyVersion> dirty(int limit, std::size_t maxBytes = SIZE_MAX);
  // The service took the change: a deletion's row goes, a version is clean with the revision.
  void markPushed(const QString& id, qint64 rev);
  void setRev(const QString& id, qint64 rev);

  // Every version and block (the account's data is wiped).
  void clear();

private:
  void put(const NoteVersion& version, const QByteArray& digest, qint64 rev, bool dirty);
  std::optional<QString> noteOf(const QString& id);
  qint64 internBlock(const QString& noteId, const std::string& text);
  void dropUnusedBlocks(const QString& noteId);
  void tombstone(const QString& id);

  SqliteDb& db_;
};

} // namespace velmo
