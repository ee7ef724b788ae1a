/*
 * Keeps the history of notes in SQLite, storing each distinct top-level block of a note once.
 * put() splits a document into a frame and a list of block references, and version() joins them
 * again. Local versions start dirty, dirty() collects them for sending and markPushed() settles
 * them, while applyRemote() brings in what the service holds. Deleting leaves a dirty tombstone so
 * that the deletion is sent as well. Blocks have no reference count: dropUnusedBlocks() must
 * follow a deletion to find those that no live version of the note uses.
 */
#include "core/store/version_store.h"

#include "core/document/sequence_diff.h"
#include "core/store/format_error.h"
#include "core/store/json_reader.h"
#include "core/store/sqlite_db.h"
#include "core/store/version_thinning.h"
#include "core/system/app_log.h"

#include <QCryptographicHash>
#include <QSet>
#include <unordered_map>

namespace velmo {
namespace {

// `frame` is the document with its top-level block list emptied and `blocks` the references to version_blocks that
// fill it, or, for a document without such a list, `frame` is the whole document and `blocks` NULL. A tombstone keeps
// neither. `digest` covers title and document, so an identical version is told without reading it.
constexpr const char* kCreateVersions = R"sql(
CREATE TABLE IF NOT EXISTS note_versions (
  id TEXT PRIMARY KEY,
  note_id TEXT NOT NULL,
  taken_at INTEGER NOT NULL,
  device TEXT NOT NULL,
  title TEXT NOT NULL,
  frame TEXT NOT NULL,
  blocks BLOB,
  digest BLOB,
  rev INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 0,
  deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS note_versions_note ON note_versions(note_id, deleted, taken_at);
CREATE INDEX IF NOT EXISTS note_versions_dirty ON note_versions(dirty);
CREATE TABLE IF NOT EXISTS version_blocks (
  id INTEGER PRIMARY KEY,
  note_id TEXT NOT NULL,
  digest BLOB NOT NULL,
  body BLOB NOT NULL
);
CREATE UNIQUE INDEX IF NOT EXISTS version_blocks_digest ON version_blocks(note_id, digest);
)sql";

// Stored bytes start with a mark: raw, or compressed (worth it only for longer texts).
constexpr char kRaw = 0;
// Both marks are written into stored rows, so changing their values would make existing data
// unreadable.
constexpr char kCompressed = 1;
// This limit may change freely above 0, since every stored part says which form it has: 255 bytes
// are stored raw with one byte in front, 256 are compressed.
constexpr qsizetype kCompressFrom = 256;

QByteArray packed(QByteArrayView bytes) {
  QByteArray out;
  if (bytes.size() >= kCompressFrom) {
    out = qCompress(reinterpret_cast<const uchar*>(bytes.data()), bytes.size(), 6);
    out.prepend(kCompressed);
  } else {
    out.reserve(bytes.size() + 1);
    out.append(kRaw);
    out.append(bytes.data(), bytes.size());
  }
  return out;
}

QByteArray unpacked(const QByteArray& stored) {
  if (stored.isEmpty()) throw FormatError("an empty stored part");
  if (stored[0] == kRaw) return stored.mid(1);
  if (stored[0] != kCompressed) throw FormatError("a stored part of an unknown form");
  QByteArray plain = qUncompress(reinterpret_cast<const uchar*>(stored.constData() + 1), stored.size() - 1);
  // packed() never compresses empty input, so an empty result can only mean that the data is
  // damaged.
  if (plain.isEmpty()) throw FormatError("a stored part does not uncompress");
  return plain;
}

// Block references as zig-zag varints of the differences between neighbours: blocks written together have
// neighbouring ids, so most differences take one byte.
QByteArray encodeRefs(const std::vector<qint64>& refs) {
  // Example: the references 100, 101, 99 have the differences 100, 1, -2, which zig-zag to 200, 2,
  // 3 and are written as the bytes C8 01, 02, 03.
  QByteArray out;
  qint64 previous = 0;
  for (const qint64 ref : refs) {
    const qint64 delta = ref - previous;
    previous = ref;
    // Zig-zag puts the sign in the lowest bit, so a small negative difference stays short; as a
    // plain two's complement number, -1 would take ten bytes.
    auto value = static_cast<quint64>((delta << 1) ^ (delta >> 63));
    do {
      char byte = static_cast<char>(value & 0x7f);
      value >>= 7;
      // The high bit says that more bytes of the same number follow.
      if (value != 0) byte = static_cast<char>(byte | 0x80);
      out.append(byte);
    } while (value != 0);
  }
  // An empty list still yields the one-byte raw mark, so it stays distinct from the NULL of a
  // document without a block list.
  return packed(out);
}

std::vector<qint64> decodeRefs(const QByteArray& stored) {
  const QByteArray bytes = unpacked(stored);
  std::vector<qint64> refs;
  qint64 previous = 0;
  quint64 value = 0;
  int shift = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Ten bytes, with shifts from 0 to 63, hold any 64-bit value; an eleventh means damaged data
    // and would shift past the width of the type.
    if (shift > 63) throw FormatError("block references do not read");
    value |= static_cast<quint64>(byte & 0x7f) << shift;
    shift += 7;
    if (byte & 0x80) continue;
    // Undoes the zig-zag: 3 gives 1 ^ -1 = -2, and 2 gives 1 ^ 0 = 1.
    const auto delta = static_cast<qint64>(value >> 1) ^ -static_cast<qint64>(value & 1);
    previous += delta;
    refs.push_back(previous);
    value = 0;
    shift = 0;
  }
  // A nonzero shift means that the last byte announced another one that never came.
  if (shift != 0) throw FormatError("block references end in the middle of one");
  return refs;
}

QByteArray digestOf(QByteArrayView bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray contentDigest(const NoteVersion& version) {
  QByteArray text = version.title.toUtf8();
  // The zero byte separates title from document, so that moving text from one to the other changes
  // the digest. Time, device and id are left out on purpose of the comparison: the same content
  // taken later counts as identical.
  text.append('\0');
  text.append(QByteArray::fromStdString(version.doc.dump()));
  return digestOf(text);
}

// The top-level block list of a stored document, or none when it has no such list.
Json* topBlocks(Json& doc) {
  // The result points into `doc`, so put() and version() can empty or fill the list in place. It
  // holds only as long as `doc` lives and the list is not moved.
  if (!doc.is_object()) return nullptr;
  const auto root = doc.find("document");
  if (root == doc.end() || !root->is_object()) return nullptr;
  const auto children = root->find("children");
  if (children == root->end() || !children->is_array()) return nullptr;
  return &*children;
}

std::string utf8(const QString& text) {
  return text.toStdString();
}

} // namespace

VersionStore::VersionStore(SqliteDb& db) : db_(db) {
  // Every statement in the script has IF NOT EXISTS, so it can run each time a store is opened.
  db_.exec(kCreateVersions);
}

qint64 VersionStore::internBlock(const QString& noteId, const std::string& text) {
  // Blocks are shared only within one note. That lets removeNote() delete all of a note's blocks
  // without looking at other notes.
  const QByteArray digest = digestOf(QByteArrayView(text));
  {
    auto q = db_.query("SELECT id FROM version_blocks WHERE note_id = ? AND digest = ?");
    q->bind(1, noteId).bindBlob(2, digest);
    if (q->step()) return q->integer(0);
  }
  auto q = db_.query("INSERT INTO version_blocks(note_id, digest, body) VALUES(?, ?, ?) RETURNING id");
  q->bind(1, noteId).bindBlob(2, digest).bindBlob(3, packed(QByteArrayView(text)));
  // RETURNING makes the insert produce one row with the new id, so a step without a row means that
  // nothing was stored.
  if (!q->step()) throw SqliteError(0, "a version block was not stored");
  return q->integer(0);
}

bool VersionStore::addLocal(const NoteVersion& version) {
  const QByteArray digest = contentDigest(version);
  {
    auto q = db_.query("SELECT digest FROM note_versions WHERE note_id = ? AND deleted = 0 "
                       "ORDER BY taken_at DESC LIMIT 1");
    q->bind(1, version.noteId);
    // Only the newest live version is compared. Going back to older content therefore makes a new
    // version: A, B, A gives three.
    if (q->step() && q->blob(0) == digest) return false;
  }
  // Revision 0 and the dirty flag mark a version that has yet to be pushed.
  put(version, digest, 0, true);
  return true;
}

void VersionStore::applyRemote(const QString& id, qint64 rev, const std::optional<NoteVersion>& version) {
  if (version) {
    // An identical neighbour is kept: the service holds it, and only what this device takes is compared.
    NoteVersion copy = *version;
    copy.id = id;
    // put() and remove() open transactions of their own, which become savepoints in this one, so a
    // version that has to go again is never committed as live.
    SqliteTransaction tx(db_);
    put(copy, contentDigest(copy), rev, false);
    // A version of a note deleted here for good (an older device deleted it, or the note came first) goes too.
    auto q = db_.query("SELECT 1 FROM items WHERE id = ? AND kind = 'note' AND deleted = 1");
    q->bind(1, copy.noteId);
    // remove() leaves a dirty tombstone that keeps the revision just stored, so dirty() will send
    // the deletion back to the service.
    if (q->step()) remove(id);
    tx.commit();
    return;
  }
  SqliteTransaction tx(db_);
  // The note must be looked up before the row is deleted, as the row is what links the version to
  // its note and so to its blocks.
  std::optional<QString> noteId = noteOf(id);
  auto q = db_.query("DELETE FROM note_versions WHERE id = ?");
  q->bind(1, id).run();
  if (noteId) dropUnusedBlocks(*noteId);
  tx.commit();
}

void VersionStore::put(const NoteVersion& version, const QByteArray& digest, qint64 rev, bool dirty) {
  SqliteTransaction tx(db_);
  Json frame = version.doc;
  // Stays empty for a document without a top-level block list; the whole document is then stored
  // in `frame` and `blocks` is NULL.
  std::optional<QByteArray> refs;
  if (Json* blocks = topBlocks(frame)) {
    std::vector<qint64> ids;
    ids.reserve(blocks->size());
    // Each block is stored before the list is emptied below. Equal blocks get the same id, so a
    // block that occurs twice appears twice in `ids` but once in the table.
    for (const Json& block : *blocks)
      ids.push_back(internBlock(version.noteId, block.dump()));
    *blocks = Json::array();
    refs = encodeRefs(ids);
  }
  // A known id is overwritten in full, and `deleted = 0` brings a tombstone back to life.
  auto q = db_.query("INSERT INTO note_versions(id, note_id, taken_at, device, title, frame, blocks, digest, rev, "
                     "dirty, deleted) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 0)\n"
                     "ON CONFLICT(id) DO UPDATE SET note_id = excluded.note_id, taken_at = excluded.taken_at, "
                     "device = excluded.device, title = excluded.title, frame = excluded.frame, blocks = "
                     "excluded.blocks, digest = excluded.digest, rev = excluded.rev, dirty = excluded.dirty, "
                     "deleted = 0");
  q->bind(1, version.id)
      .bind(2, version.noteId)
      .bind(3, version.takenAt.micros())
      .bind(4, version.device)
      .bind(5, version.title)
      .bind(6, std::string_view(frame.dump()))
      .bind(7, std::optional<qint64>())
      .bindBlob(8, digest)
      .bind(9, rev)
      .bind(10, dirty);
  // Replaces the NULL bound to the same parameter just above.
  if (refs) q->bindBlob(7, *refs);
  q->run();
  tx.commit();
}

std::optional<QString> VersionStore::noteOf(const QString& id) {
  auto q = db_.query("SELECT note_id FROM note_versions WHERE id = ?");
  q->bind(1, id);
  if (!q->step()) return std::nullopt;
  return q->text(0);
}

// Tombstones are reported too, with `deleted` set; nullopt means that there is no row at all.
std::optional<LocalVersion> VersionStore::local(const QString& id) {
  auto q = db_.query("SELECT rev, dirty, deleted FROM note_versions WHERE id = ?");
  q->bind(1, id);
  if (!q->step()) return std::nullopt;
  return LocalVersion{.rev = q->integer(0), .dirty = q->integer(1) != 0, .deleted = q->integer(2) != 0};
}

QList<VersionEntry> VersionStore::list(const QString& noteId) {
  QList<VersionEntry> entries;
  std::vector<qint64> previous;
  // Oldest first, because each version is compared with the one before it; the id settles equal
  // times so that the order is stable.
  auto q = db_.query("SELECT id, title, taken_at, device, blocks FROM note_versions WHERE note_id = ? AND deleted = 0 "
                     "ORDER BY taken_at, id");
  q->bind(1, noteId);
  while (q->step()) {
    VersionEntry entry;
    entry.id = q->text(0);
    entry.noteId = noteId;
    entry.title = q->text(1);
    entry.takenAt = Timestamp::fromMicros(q->integer(2));
    entry.device = q->text(3);
    std::vector<qint64> refs;
    if (!q->isNull(4)) {
      try {
        refs = decodeRefs(q->blob(4));
      } catch (const FormatError&) {
        // Counted as empty here; opening the version reports it.
      }
    }
    // Equal references mean equal blocks, so no block text is read. With 1, 2, 3 before and 1, 4,
    // 3 now, the common part is 1, 3: one block added and one removed, which is how an edited
    // block shows. The first version counts all its blocks as added.
    const auto common = commonSubsequence(previous.size(), refs.size(),
                                          [&](std::size_t i, std::size_t j) { return previous[i] == refs[j]; });
    entry.blocksAdded = static_cast<int>(refs.size() - common.size());
    entry.blocksRemoved = static_cast<int>(previous.size() - common.size());
    previous = std::move(refs);
    entries.push_back(std::move(entry));
  }
  // Callers get the newest version first.
  std::reverse(entries.begin(), entries.end());
  return entries;
}

std::optional<NoteVersion> VersionStore::version(const QString& id) {
  auto q = db_.query(
      "SELECT note_id, taken_at, device, title, frame, blocks FROM note_versions WHERE id = ? AND deleted = 0");
  q->bind(1, id);
  if (!q->step()) return std::nullopt;
  NoteVersion version;
  version.id = id;
  version.noteId = q->text(0);
  version.takenAt = Timestamp::fromMicros(q->integer(1));
  version.device = q->text(2);
  version.title = q->text(3);
  try {
    version.doc = parseJson(q->textView(4));
    if (!q->isNull(5)) {
      Json* blocks = topBlocks(version.doc);
      if (!blocks) throw FormatError("the frame has no block list");
      const std::vector<qint64> refs = decodeRefs(q->blob(5));
      blocks->get_ref<Json::array_t&>().reserve(refs.size());
      // Keeps blocks already parsed, so one that repeats within the version is read and unpacked
      // only once.
      std::unordered_map<qint64, Json> seen;
      auto body = db_.query("SELECT body FROM version_blocks WHERE id = ?");
      for (const qint64 ref : refs) {
        if (const auto it = seen.find(ref); it != seen.end()) {
          blocks->push_back(it->second);
          continue;
        }
        // One borrowed statement serves the whole loop, so it must be reset before it takes the
        // next id.
        body->reset();
        body->bind(1, ref);
        if (!body->step()) throw FormatError("a block of it is missing");
        const QByteArray text = unpacked(body->blob(0));
        Json block = parseJson(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        seen.emplace(ref, block);
        blocks->push_back(std::move(block));
      }
    }
  } catch (const std::exception& e) {
    // Whatever went wrong above leaves as a FormatError that names the version; dirty() relies on
    // that type.
    throw FormatError("version " + utf8(id) + ": " + e.what());
  }
  return version;
}

std::optional<Timestamp> VersionStore::newestTime(const QString& noteId) {
  auto q = db_.query("SELECT max(taken_at) FROM note_versions WHERE note_id = ? AND deleted = 0");
  q->bind(1, noteId);
  // max() without matching rows still returns one row, holding NULL, so both checks are needed to
  // tell that there are no versions.
  if (!q->step() || q->isNull(0)) return std::nullopt;
  return Timestamp::fromMicros(q->integer(0));
}

QStringList VersionStore::notesWithVersions() {
  QStringList ids;
  auto q = db_.query("SELECT DISTINCT note_id FROM note_versions WHERE deleted = 0");
  while (q->step())
    ids << q->text(0);
  return ids;
}

void VersionStore::tombstone(const QString& id) {
  // The row keeps its id, note, time, device and revision, so the deletion can still be sent
  // against the right revision. The texts become '' because those columns do not allow NULL.
  // Blocks are not touched here, which lets thin() mark many versions and clean up once.
  auto q = db_.query("UPDATE note_versions SET title = '', frame = '', blocks = NULL, digest = NULL, dirty = 1, "
                     "deleted = 1 WHERE id = ?");
  q->bind(1, id).run();
}

void VersionStore::remove(const QString& id) {
  SqliteTransaction tx(db_);
  const std::optional<QString> noteId = noteOf(id);
  tombstone(id);
  // An id without a row has no note, and then there is nothing to clean up.
  if (noteId) dropUnusedBlocks(*noteId);
  tx.commit();
}

void VersionStore::removeNote(const QString& noteId) {
  SqliteTransaction tx(db_);
  // Versions already deleted are skipped, so their rows stay as they are. With no live version
  // left, every block of the note can go without a search for unused ones.
  auto q = db_.query("UPDATE note_versions SET title = '', frame = '', blocks = NULL, digest = NULL, dirty = 1, "
                     "deleted = 1 WHERE note_id = ? AND deleted = 0");
  q->bind(1, noteId).run();
  auto blocks = db_.query("DELETE FROM version_blocks WHERE note_id = ?");
  blocks->bind(1, noteId).run();
  tx.commit();
}

QStringList VersionStore::thin(const QString& noteId, Timestamp now) {
  // `ids` and `times` run in parallel: an index returned by versionsToThin() for a time picks the
  // id at the same place.
  QStringList ids;
  std::vector<Timestamp> times;
  {
    auto q = db_.query("SELECT id, taken_at FROM note_versions WHERE note_id = ? AND deleted = 0");
    q->bind(1, noteId);
    while (q->step()) {
      ids << q->text(0);
      times.push_back(Timestamp::fromMicros(q->integer(1)));
    }
  }
  const std::vector<std::size_t> gone = versionsToThin(times, now);
  QStringList thinned;
  // Leaving before the transaction opens means that a note with nothing to thin causes no write.
  if (gone.empty()) return thinned;
  SqliteTransaction tx(db_);
  for (const std::size_t index : gone) {
    tombstone(ids[static_cast<qsizetype>(index)]);
    thinned << ids[static_cast<qsizetype>(index)];
  }
  // Runs once after the loop, since each call reads the references of all the note's live
  // versions.
  dropUnusedBlocks(noteId);
  tx.commit();
  return thinned;
}

void VersionStore::dropUnusedBlocks(const QString& noteId) {
  // Works in two passes: gather every reference of the live versions, then delete the note's
  // blocks that are not among them. It opens no transaction itself; callers run it in the one that
  // removed the versions.
  QSet<qint64> used;
  {
    auto q = db_.query("SELECT blocks FROM note_versions WHERE note_id = ? AND deleted = 0 AND blocks IS NOT NULL");
    q->bind(1, noteId);
    while (q->step()) {
      try {
        for (const qint64 ref : decodeRefs(q->blob(0)))
          used.insert(ref);
      } catch (const FormatError&) {
        // A damaged list keeps nothing alive; that version no longer opens either way.
      }
    }
  }
  // The ids are collected before anything is deleted, so the table is not changed while it is
  // being read.
  std::vector<qint64> unused;
  {
    auto q = db_.query("SELECT id FROM version_blocks WHERE note_id = ?");
    q->bind(1, noteId);
    while (q->step())
      if (!used.contains(q->integer(0))) unused.push_back(q->integer(0));
  }
  auto q = db_.query("DELETE FROM version_blocks WHERE id = ?");
  for (const qint64 id : unused) {
    q->reset();
    q->bind(1, id).run();
  }
}

QList<DirtyVersion> VersionStore::dirty(int limit, std::size_t maxBytes) {
  // The rows are read in full first, because the loop below runs other queries and may tombstone a
  // row of the same table.
  QList<std::pair<QString, bool>> rows;
  QList<qint64> revs;
  {
    auto q = db_.query("SELECT id, deleted, rev FROM note_versions WHERE dirty = 1 LIMIT ?");
    q->bind(1, limit);
    while (q->step()) {
      rows.append({q->text(0), q->integer(1) != 0});
      revs.append(q->integer(2));
    }
  }
  QList<DirtyVersion> out;
  std::size_t bytes = 0;
  // The limit is checked before an item is added, and the first always goes through, so one
  // version larger than `maxBytes` cannot block the queue. With a limit of 100 and items of 60
  // bytes each, two are returned, 120 bytes in all.
  for (qsizetype i = 0; i < rows.size() && (out.isEmpty() || bytes < maxBytes); ++i) {
    DirtyVersion item{.id = rows[i].first, .text = {}, .baseRev = revs[i], .deleted = rows[i].second};
    if (!item.deleted) {
      try {
        const std::optional<NoteVersion> version = this->version(item.id);
        if (!version) continue;
        item.text = version->toJson().dump();
      } catch (const FormatError& e) {
        // A damaged row would fail every push after it: it goes, as a deletion, and is recorded.
        AppLog::error(QStringLiteral("history"), e);
        tombstone(item.id);
        // The item is still sent in this batch, as a deletion with empty text and the revision
        // read earlier.
        item.deleted = true;
      }
    }
    bytes += item.text.size();
    out.append(std::move(item));
  }
  return out;
}

void VersionStore::markPushed(const QString& id, qint64 rev) {
  // A deletion the service has taken needs no row: a later pull of it finds nothing to delete.
  auto gone = db_.query("DELETE FROM note_versions WHERE id = ? AND deleted = 1");
  gone->bind(1, id).run();
  auto q = db_.query("UPDATE note_versions SET rev = ?, dirty = 0 WHERE id = ?");
  q->bind(1, rev).bind(2, id).run();
}

void VersionStore::setRev(const QString& id, qint64 rev) {
  // Unlike markPushed(), this leaves the dirty flag alone, so a version still waiting to be sent
  // stays in the queue with a new base revision.
  auto q = db_.query("UPDATE note_versions SET rev = ? WHERE id = ?");
  q->bind(1, rev).bind(2, id).run();
}

void VersionStore::clear() {
  // Removes rows outright and leaves no tombstones, so nothing is queued as a deletion for the
  // service.
  db_.exec("DELETE FROM note_versions; DELETE FROM version_blocks;");
}

} // namespace velmo
