#pragma once

#include "core/api/notes_api.h"
#include "core/crypto/vault_crypto.h"
#include "core/store/model.h"

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>

namespace velmo::test {

// One row of a device's `items` table, read behind the store's back.
struct StoredRow {
  QString kind;
  std::string json;
  qint64 rev = 0;
  bool dirty = false;
  bool deleted = false;
};

// One item as the service holds it, opened with the vault key (no JSON for a deletion or what does not open).
struct ServiceItem {
  QString kind;
  qint64 rev = 0;
  bool deleted = false;
  std::optional<Json> json;
};

// The last line the crash child journaled for a note: the version it saved and its state then.
struct JournalEntry {
  int version = 0;
  QString state; // "live", "trashed" or "deleted"
};

// What a device left on disk: its item rows and its full-text rows (id -> title and body).
struct DeviceSnapshot {
  std::map<QString, StoredRow> rows;
  std::map<QString, std::pair<QString, QString>> fullText;
  static DeviceSnapshot read(const QString& dbFile);
};

std::map<QString, JournalEntry> readJournal(const QString& path);
// Replaces the journal with what the device holds now: the baseline of the next trial, once this one is checked
// (a save left unjournaled by one kill must not count against the next).
void rebaseJournal(const QString& path, const DeviceSnapshot& device);
// Every item of the account, pulled page by page from revision 0.
std::map<QString, ServiceItem> readService(NotesApi& api, const VaultCrypto& key);

// Each check returns what it found wrong, one line per fault (empty: all is well).

// Every save the journal says returned is on the device (at most one later save may be there unjournaled).
QStringList checkJournal(const std::map<QString, JournalEntry>& journal, const DeviceSnapshot& device);
// The full-text rows are exactly the live notes outside the trash, with their current title and text.
QStringList checkFullText(const DeviceSnapshot& device);
// Every row the device holds as clean is on the service at that revision with the same content.
QStringList checkCleanRows(const DeviceSnapshot& device, const std::map<QString, ServiceItem>& service);
// Nothing is dirty and device and service hold the same items.
QStringList checkConverged(const DeviceSnapshot& device, const std::map<QString, ServiceItem>& service);

} // namespace velmo::test
