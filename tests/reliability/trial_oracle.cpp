/*
 * Turns a device database, a journal file and the service's item feed into maps keyed by item id,
 * then compares them. The journal holds one "id version state" line per save, which readJournal()
 * parses and rebaseJournal() writes in the same form. The checks work on those maps alone, without
 * touching disk or network, and collect their fault lines instead of stopping at the first.
 * liveNote() decides for both the journal and the full-text check which rows count as notes, so a
 * change there shifts what both of them report.
 */
#include "reliability/trial_oracle.h"

#include "core/api/api_exception.h"
#include "core/store/sqlite_db.h"
#include "reliability/note_versions.h"
#include "support/await_task.h"

#include <QFile>
#include <set>
#include <stdexcept>

namespace velmo::test {

DeviceSnapshot DeviceSnapshot::read(const QString& dbFile) {
  DeviceSnapshot snapshot;
  SqliteDb db(dbFile);
  {
    SqliteQuery q = db.query("SELECT id, kind, json, rev, dirty, deleted FROM items");
    while (q->step()) {
      // Column 0 is the id and becomes the map key; the order of these fields must follow both the
      // SELECT list and StoredRow.
      StoredRow row{q->text(1), std::string(q->textView(2)), q->integer(3), q->integer(4) != 0, q->integer(5) != 0};
      snapshot.rows.emplace(q->text(0), std::move(row));
    }
  }
  SqliteQuery q = db.query("SELECT id, title, body FROM notes_fts");
  while (q->step()) {
    // A map would silently swallow a second index row for the same id. Marking the title makes it
    // differ from the stored one, so checkFullText() reports the duplicate.
    if (!snapshot.fullText.emplace(q->text(0), std::pair(q->text(1), q->text(2))).second)
      snapshot.fullText[q->text(0)].first += QStringLiteral(" <twice>");
  }
  return snapshot;
}

std::map<QString, JournalEntry> readJournal(const QString& path) {
  std::map<QString, JournalEntry> journal;
  QFile file(path);
  // A journal that cannot be opened reads as empty, so each live note then has to pass as
  // unjournaled.
  if (!file.open(QIODevice::ReadOnly)) return journal;
  while (!file.atEnd()) {
    const QStringList parts = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(' '));
    // A line cut short to "id 4" has two parts and is skipped. A later line for the same id
    // replaces the earlier one, so the last save wins.
    if (parts.size() == 3) journal[parts[0]] = JournalEntry{parts[1].toInt(), parts[2]};
  }
  return journal;
}

void rebaseJournal(const QString& path, const DeviceSnapshot& device) {
  QByteArray lines;
  for (const auto& [id, row] : device.rows) {
    if (row.kind != QLatin1String("note")) continue;
    if (row.deleted) {
      // The 0 only fills the version field, because checkJournal() compares no version for a
      // deleted entry.
      lines += id.toUtf8() + " 0 deleted\n";
      continue;
    }
    const Note note = Note::fromJson(id, Json::parse(row.json));
    lines +=
        QStringLiteral("%1 %2 %3\n").arg(id).arg(versionOf(note)).arg(note.trashedAt ? "trashed" : "live").toUtf8();
  }
  QFile file(path);
  // The lines are complete before the file is truncated, so a row whose JSON does not parse throws
  // while the old journal is still intact.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot rewrite the journal");
  file.write(lines);
}

namespace {
// The checker's kept-alive connection may still point at a service process that was killed: try again on a
// fresh one.
PullResult pullPage(NotesApi& api, std::int64_t since) {
  for (int attempt = 1;; ++attempt) {
    try {
      return awaitTask(api.pull(since));
    } catch (const ApiException& e) {
      // Three attempts in all, and only for network failures. An error answered by the service is
      // rethrown at once, and so is awaitTask's own timeout, which is not an ApiException.
      if (!e.isNetwork() || attempt == 3) throw;
    }
  }
}
} // namespace

std::map<QString, ServiceItem> readService(NotesApi& api, const VaultCrypto& key) {
  std::map<QString, ServiceItem> items;
  std::int64_t since = 0;
  for (;;) {
    const PullResult page = pullPage(api, since);
    for (const SyncItem& item : page.items) {
      ServiceItem copy{item.kind, item.rev, item.deleted, std::nullopt};
      if (!item.deleted && item.ciphertext) copy.json = key.openItem(item.id, item.kind, *item.ciphertext);
      // An id that shows up again on a later page replaces its earlier copy.
      items[item.id] = std::move(copy);
    }
    // The next page starts from the highest revision seen, so a page with a lower rev cannot move
    // the cursor back.
    since = std::max(since, page.rev);
    if (!page.more) return items;
  }
}

namespace {

std::optional<Note> liveNote(const QString& id, const StoredRow& row) {
  if (row.kind != QLatin1String("note") || row.deleted) return std::nullopt;
  return Note::fromJson(id, Json::parse(row.json));
}

bool isConflictCopy(const QString& title) {
  return title.endsWith(QLatin1String(" (conflict)")) || title.endsWith(QStringLiteral(" (конфликт)"));
}

// The titles of the conflict copies: a copy keeps the title its note had when the copy was made.
std::set<QString> conflictCopyTitles(const DeviceSnapshot& device) {
  std::set<QString> titles;
  for (const auto& [id, row] : device.rows) {
    const std::optional<Note> note = liveNote(id, row);
    // Cuts the suffix and the space before it: in "Plan (conflict)" the bracket is at 5, so
    // left(4) gives "Plan". Searching from the end keeps brackets inside the title itself.
    if (note && isConflictCopy(note->title)) titles.insert(note->title.left(note->title.lastIndexOf(u'(') - 1));
  }
  return titles;
}

} // namespace

// Works in two passes: journal against rows finds lost or stale saves, then rows against journal
// finds notes without any line. Both add to the one unjournaled count.
QStringList checkJournal(const std::map<QString, JournalEntry>& journal, const DeviceSnapshot& device) {
  QStringList faults;
  int unjournaled = 0; // the save the process was killed in (or right after) may be there without its line
  const std::set<QString> copies = conflictCopyTitles(device);
  for (const auto& [id, entry] : journal) {
    const auto row = device.rows.find(id);
    if (row == device.rows.end()) {
      faults << QStringLiteral("%1: journaled v%2 %3, but no row").arg(id).arg(entry.version).arg(entry.state);
      continue;
    }
    if (entry.state == QLatin1String("deleted")) {
      if (!row->second.deleted) faults << QStringLiteral("%1: journaled deleted, but the row lives").arg(id);
      continue;
    }
    const std::optional<Note> note = liveNote(id, row->second);
    if (!note) {
      ++unjournaled; // deleted after its last journaled save
      continue;
    }
    const int version = versionOf(*note);
    const bool trashed = note->trashedAt.has_value();
    // Version and trash state must both match. A note journaled as v4 live but stored as v4
    // trashed falls through to the tests below.
    if (version == entry.version && trashed == (entry.state == QLatin1String("trashed"))) continue;
    // Journaled v4 and stored v5 is one save ahead, whatever its trash state. Stored v6 or v3 is a
    // fault unless a conflict copy accounts for it.
    if (version == entry.version + 1) {
      ++unjournaled;
      continue;
    }
    // Sets a scratch copy to the journaled version, so that its title can be looked up among those
    // the conflict copies were made from.
    Note saved = *note;
    setVersion(saved, entry.version);
    if (copies.count(saved.title)) continue; // kept as a conflict copy
    faults << QStringLiteral("%1: journaled v%2 %3, stored \"%4\"%5")
                  .arg(id)
                  .arg(entry.version)
                  .arg(entry.state, note->title, trashed ? QStringLiteral(" trashed") : QString());
  }
  for (const auto& [id, row] : device.rows) {
    if (journal.count(id) || row.deleted || row.kind != QLatin1String("note")) continue;
    // The filter above leaves only undeleted notes, so liveNote() returns a value here and can be
    // dereferenced.
    const std::optional<Note> note = liveNote(id, row);
    if (isConflictCopy(note->title)) continue;
    // Version 0 counts as a first save cut off before its line; a higher version means that
    // earlier saves went missing from the journal too.
    if (versionOf(*note) == 0) {
      ++unjournaled;
    } else {
      faults << QStringLiteral("%1: \"%2\" was never journaled").arg(id, note->title);
    }
  }
  // The allowance is for the whole device, not per note: one note a version ahead plus one new
  // note at version 0 makes 2 and is a fault.
  if (unjournaled > 1) faults << QStringLiteral("%1 saves are there without their journal line").arg(unjournaled);
  return faults;
}

QStringList checkFullText(const DeviceSnapshot& device) {
  QStringList faults;
  std::set<QString> expected;
  for (const auto& [id, row] : device.rows) {
    const std::optional<Note> note = liveNote(id, row);
    if (!note || note->trashedAt) continue;
    expected.insert(id);
    const auto indexed = device.fullText.find(id);
    if (indexed == device.fullText.end()) {
      faults << QStringLiteral("%1: \"%2\" is not in the full-text index").arg(id, note->title);
    } else if (indexed->second != std::pair(note->title, note->plainText())) {
      faults << QStringLiteral("%1: indexed as \"%2\", stored as \"%3\"").arg(id, indexed->second.first, note->title);
    }
  }
  // The reverse pass catches index rows left behind by notes that were deleted, trashed or have no
  // row at all.
  for (const auto& [id, indexed] : device.fullText)
    if (!expected.count(id))
      faults << QStringLiteral("%1: \"%2\" is indexed but not a live note").arg(id, indexed.first);
  return faults;
}

QStringList checkCleanRows(const DeviceSnapshot& device, const std::map<QString, ServiceItem>& service) {
  QStringList faults;
  for (const auto& [id, row] : device.rows) {
    // A dirty row is skipped because it may rightly differ from the service; checkConverged()
    // reports it instead.
    if (row.dirty) continue;
    const auto held = service.find(id);
    if (held == service.end()) {
      faults << QStringLiteral("%1: clean at rev %2, but the service does not hold it").arg(id).arg(row.rev);
      continue;
    }
    const ServiceItem& copy = held->second;
    if (copy.rev != row.rev || copy.deleted != row.deleted) {
      faults << QStringLiteral("%1: clean at rev %2%3, the service has rev %4%5")
                    .arg(id)
                    .arg(row.rev)
                    .arg(row.deleted ? QStringLiteral(" deleted") : QString())
                    .arg(copy.rev)
                    .arg(copy.deleted ? QStringLiteral(" deleted") : QString());
    } else if (!row.deleted && (!copy.json || *copy.json != Json::parse(row.json))) {
      // The content is compared as parsed JSON, so spacing does not count. A service copy without
      // JSON, such as one that did not open, counts as different.
      faults << QStringLiteral("%1: clean at rev %2, but the service holds other content").arg(id).arg(row.rev);
    }
  }
  return faults;
}

QStringList checkConverged(const DeviceSnapshot& device, const std::map<QString, ServiceItem>& service) {
  QStringList faults = checkCleanRows(device, service);
  for (const auto& [id, row] : device.rows)
    if (row.dirty) faults << QStringLiteral("%1: still dirty after a clean run").arg(id);
  // An item deleted on the service still needs a row here, since its deleted flag is not looked
  // at.
  for (const auto& [id, copy] : service)
    if (!device.rows.count(id)) faults << QStringLiteral("%1: on the service at rev %2 only").arg(id).arg(copy.rev);
  return faults;
}

} // namespace velmo::test
