/*
 * Declares the SQLite-backed implementation of Storage for accounts, devices, vaults, items, blobs
 * and handover requests. The overrides follow the Storage interface, and the private helpers take
 * the SQL text. The connection handle and the statement cache belong to the object as a whole, so
 * its calls share them.
 */
#pragma once

#include "storage.h"

#include <filesystem>
#include <map>
#include <string>

// Declared by name so that includers need not see sqlite3.h; the members below hold pointers only.
struct sqlite3;
struct sqlite3_stmt;

namespace velmo::service {

// Storage in one SQLite database file (write-ahead log). One connection, used from the service's one I/O thread.
class SqliteStorage final : public Storage {
public:
  explicit SqliteStorage(const std::filesystem::path& file);
  ~SqliteStorage() override;

  // The connection's "PRAGMA synchronous" level (2 = FULL: every commit is on disk before it is answered).
  int synchronousLevel();
  // A copy would hold the same raw connection and statement pointers, leaving two destructors over
  // one handle.
  SqliteStorage(const SqliteStorage&) = delete;
  SqliteStorage& operator=(const SqliteStorage&) = delete;

  AccountId signIn(const std::string& sub, const std::optional<std::string>& name, const NewDevice& device) override;
  std::optional<DeviceAuth> deviceByTokenHash(const std::string& tokenHash) override;
  void touchDevice(const std::string& deviceId, std::int64_t now, std::int64_t expiresAt) override;
  std::vector<DeviceRecord> devices(AccountId account) override;
  bool removeDevice(AccountId account, const std::string& deviceId) override;

  std::optional<VaultRecord> vault(AccountId account) override;
  std::optional<VaultRecord> putVault(AccountId account, const std::string& deviceId, std::int64_t baseVersion,
                                      const VaultRecord& vault) override;

  std::vector<PushOutcome> push(AccountId account, const std::string& deviceId,
                                const std::vector<ItemChange>& changes) override;
  PullPage pull(AccountId account, std::int64_t since, int limit) override;

  bool putBlob(AccountId account, const std::string& blobId, const std::string& bytes) override;
  std::optional<std::string> blob(AccountId account, const std::string& blobId) override;

  void createHandover(AccountId account, const HandoverRecord& request) override;
  std::optional<HandoverRecord> handover(AccountId account, const std::string& id) override;
  std::vector<PendingHandover> pendingHandovers(AccountId account, const std::string& caller,
                                                std::int64_t now) override;
  HandoverResolution advanceHandover(AccountId account, const std::string& id, const HandoverStep& step,
                                     std::int64_t now) override;

  // Incomplete here: prepare can be declared with this return type, but its definition and callers
  // need the full one.
  class Statement;
  class Transaction;

private:
  Statement prepare(const char* sql);
  void exec(const char* sql);

  sqlite3* db_ = nullptr;
  // The map compares pointers, not text: equal SQL at two addresses makes two entries, and a
  // reused buffer would find the statement of its earlier text.
  std::map<const char*, sqlite3_stmt*> cache_; // keyed by the address of the literal SQL text
};

} // namespace velmo::service
