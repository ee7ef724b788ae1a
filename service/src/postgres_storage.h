#pragma once

#include "pg_connection.h"
#include "storage.h"

#include <string>

namespace velmo::service {

// Storage in a PostgreSQL database that several service processes share. One connection with its prepared
// statements, used by one storage thread at a time. Writes that must not interleave across processes (revisions of an
// account, vault versions, handover answers) are serialised by row locks inside their transaction.
class PostgresStorage final : public Storage {
public:
  // Connects and, when `migrate` is set, creates or migrates the schema (the first connection of a process does).
  explicit PostgresStorage(const std::string& conninfo, PgTimeouts timeouts = {}, AccountQuotas quotas = {},
                           bool migrate = true);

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

private:
  // The connection, re-opened first when the server dropped it since the last request.
  PgConnection& db();
  void migrate();
  // One request, locked for the rest of the transaction when `lock` is set.
  static std::optional<HandoverRecord> readHandover(PgConnection& c, AccountId account, const std::string& id,
                                                    bool lock);

  PgConnection conn_;
  AccountQuotas quotas_;
};

} // namespace velmo::service
