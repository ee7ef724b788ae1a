#pragma once

#include "handover_step.h"
#include "storage_errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the service keeps, behind one interface so that another database can take SQLite's place.
// Every writing operation is one transaction: it happens whole or not at all. One object is one database
// connection, used by one thread at a time; a failure that may pass throws StorageUnavailable.
namespace velmo::service {

using AccountId = std::int64_t;

struct NewDevice {
  std::string id;
  std::string name;
  std::string platform;
  std::string publicKey;
  std::string tokenHash; // SHA-256 of the bearer token; the token itself is never stored
  std::int64_t createdAt = 0;
  std::int64_t expiresAt = 0;
};

struct DeviceAuth {
  AccountId accountId = 0;
  std::string deviceId;
  std::int64_t expiresAt = 0;
};

struct DeviceRecord {
  std::string id;
  std::string name;
  std::string platform;
  std::int64_t createdAt = 0;
  std::optional<std::int64_t> lastSeenAt;
  bool hasKey = false;
};

struct VaultRecord {
  std::string salt;
  std::string kdfJson;
  std::string wrappedKey;
  std::int64_t version = 0;
};

struct ItemRecord {
  std::string id;
  std::string kind;
  std::int64_t rev = 0;
  std::optional<std::string> ciphertext;
  bool deleted = false;
};

struct ItemChange {
  std::string id;
  std::string kind;
  std::int64_t baseRev = 0;
  std::optional<std::string> ciphertext;
  bool deleted = false;
};

struct PushOutcome {
  std::string id;
  bool accepted = false;
  std::int64_t rev = 0; // accepted: the new revision
  ItemRecord current;   // rejected: the stored copy
};

struct PullPage {
  std::vector<ItemRecord> items;
  std::int64_t rev = 0;
  bool more = false;
};

struct PendingHandover {
  std::string id;
  std::string deviceName;
  std::string platform;
  std::string publicKey;
  std::optional<std::string> commitment;
  std::int64_t createdAt = 0;
  std::int64_t expiresAt = 0;
};

// What one account may keep; a change past a quota throws QuotaExceeded and stores nothing.
struct AccountQuotas {
  std::int64_t items = 1'000'000; // items, deleted ones included (they keep their revision)
  std::int64_t blobBytes = 10LL * 1024 * 1024 * 1024;
  std::int64_t handoversPerHour = 60; // handover requests created within the last hour
};

// The window of the handover quota.
inline constexpr std::int64_t kHandoverQuotaWindowMs = std::int64_t{3600} * 1000;

// Expired handover requests are kept this long so that a late poll still reads "expired", then dropped.
inline constexpr std::int64_t kHandoverRetentionMs = std::int64_t{3600} * 1000;

class Storage {
public:
  virtual ~Storage() = default;

  // Creates the account on first sign-in (or refreshes its name) and registers a new device for it.
  virtual AccountId signIn(const std::string& sub, const std::optional<std::string>& name, const NewDevice& device) = 0;
  virtual std::optional<DeviceAuth> deviceByTokenHash(const std::string& tokenHash) = 0;
  // Records that the device was seen at `now` and moves its token's expiry to `expiresAt` (it slides with use).
  virtual void touchDevice(const std::string& deviceId, std::int64_t now, std::int64_t expiresAt) = 0;
  virtual std::vector<DeviceRecord> devices(AccountId account) = 0;
  // Deletes the device, its token and its handover requests; false when the account has no such device.
  virtual bool removeDevice(AccountId account, const std::string& deviceId) = 0;

  virtual std::optional<VaultRecord> vault(AccountId account) = 0;
  // Stores the vault when baseVersion matches the stored version (0: none yet); nothing on a mismatch.
  virtual std::optional<VaultRecord> putVault(AccountId account, const std::string& deviceId, std::int64_t baseVersion,
                                              const VaultRecord& vault) = 0;

  virtual std::vector<PushOutcome> push(AccountId account, const std::string& deviceId,
                                        const std::vector<ItemChange>& changes) = 0;
  virtual PullPage pull(AccountId account, std::int64_t since, int limit) = 0;

  // Stores a blob unless one with this id exists already (blobs never change); true when stored now.
  virtual bool putBlob(AccountId account, const std::string& blobId, const std::string& bytes) = 0;
  virtual std::optional<std::string> blob(AccountId account, const std::string& blobId) = 0;

  virtual void createHandover(AccountId account, const HandoverRecord& request) = 0;
  virtual std::optional<HandoverRecord> handover(AccountId account, const std::string& id) = 0;
  // Open requests of other devices that no device but `caller` has answered yet.
  virtual std::vector<PendingHandover> pendingHandovers(AccountId account, const std::string& caller,
                                                        std::int64_t now) = 0;
  // Takes one step of a request under a lock on it (HandoverStep::applyTo decides); an approval also marks both
  // devices as holding the key.
  virtual HandoverResolution advanceHandover(AccountId account, const std::string& id, const HandoverStep& step,
                                             std::int64_t now) = 0;
};

} // namespace velmo::service
