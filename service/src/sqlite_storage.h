#pragma once

#include "storage.h"

#include <filesystem>
#include <map>
#include <string>

// Declared by name so that includers need not see sqlite3.h; the members below hold pointers only.
struct sqlite3;
struct sqlite3_stmt;

namespace velmo::service {

struct SqliteTimeouts {
  int busyMs = 3'000;       // waiting for another connection's write lock
  int statementMs = 10'000; // one statement's own work
};

// Storage in one SQLite database file (write-ahead log), one connection per object. A process has one writing
// connection, which creates and migrates the schema, and any number of reading ones (`writer` false), which read
// beside it in the write-ahead log.
class SqliteStorage final : public Storage {
public:
  explicit SqliteStorage(const std::filesystem::path& file, SqliteTimeouts timeouts = {}, AccountQuotas quotas = {},
                         bool writer = true);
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
  void migrate();
  static int checkDeadline(void* self);

  SqliteTimeouts timeouts_;
  AccountQuotas quotas_;
  std::int64_t deadlineMs_ = 0; // the statement running now is interrupted past this (steady clock)
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> cache_; // keyed by the address of the literal SQL text
};

} // namespace velmo::service
