#pragma once

#include "platform/secret_protector.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>

namespace velmo {

// Seals bytes with XChaCha20-Poly1305 under a 32-byte device key. The key is looked up in the desktop keyring
// first, then in a user-only key file; a missing key is created on the first protect (in the keyring when it
// answers, otherwise in the key file). unprotect never creates a key.
class DeviceKeyProtector : public SecretProtector {
public:
  struct Options {
    QString keyFilePath;
    bool useKeyring = true;
    std::chrono::milliseconds keyringTimeout{3000};
  };

  explicit DeviceKeyProtector(Options options);
  ~DeviceKeyProtector() override;

  DeviceKeyProtector(const DeviceKeyProtector&) = delete;
  DeviceKeyProtector& operator=(const DeviceKeyProtector&) = delete;

  std::string protect(std::string_view plain) override;
  std::string unprotect(std::string_view blob) override;

private:
  std::optional<QByteArray> findKey();
  QByteArray deviceKey(bool create);

  enum class KeyringState { unknown, answers, unavailable };

  Options options_;
  std::optional<QByteArray> key_;
  KeyringState keyringState_ = KeyringState::unknown;
};

} // namespace velmo
