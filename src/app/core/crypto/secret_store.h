#pragma once

#include <memory>
#include <nlohmann/json.hpp>

class QString;

namespace velmo {

// The stored secrets: one JSON object ("token", "deviceId", "sub", "name", "seed", "vaultKey", ...).
using SecretMap = nlohmann::json;

// Secrets of this device that survive a restart, kept protected in "secrets.bin" in the data directory.
class SecretStore {
public:
  virtual ~SecretStore() = default;

  // The store of the running platform in dataDir: DPAPI on Windows; elsewhere sealed under a device key kept
  // in the desktop keyring, or in a user-only key file when no keyring answers.
  static std::unique_ptr<SecretStore> platform(const QString& dataDir);
  // The same in AppPaths::dataDir() (AppPaths must be initialised).
  static std::unique_ptr<SecretStore> platform();

  // The stored object; an empty object when nothing usable is stored. Never throws.
  virtual SecretMap read() const = 0;
  // Replaces the stored object whole (secrets must be a JSON object, else std::invalid_argument). Throws
  // std::runtime_error when the file cannot be written or the bytes cannot be protected; the old file stays.
  virtual void write(const SecretMap& secrets) = 0;
  // Removes the stored object; a missing file is fine. Throws std::runtime_error when deletion fails.
  virtual void clear() = 0;
};

} // namespace velmo
