/*
 * Encrypts and authenticates byte strings under one device key that is found or created on demand.
 * Both directions obtain the key through the same lookup, which tries the cached copy, then the
 * keyring, then the key file; only sealing may go on to generate one. The lookup also records
 * whether the keyring answered, and that decides where a new key is stored. A sealed blob is the
 * nonce, then the ciphertext with its tag.
 */
#include "platform/device_key_protector.h"

#include "platform/device_key_file.h"
#include "platform/keyring_secret.h"

#include <QCoreApplication>
#include <sodium.h>
#include <stdexcept>
#include <utility>

namespace velmo {
namespace {

constexpr int kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr int kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr int kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Binds the sealed bytes to their one use, so no other envelope under the same key can stand in for them.
constexpr char kAad[] = "VelmoNotes:device-secrets";
constexpr char kKeyringService[] = "VelmoNotes";
constexpr char kKeyringEntry[] = "device-key";

static_assert(DeviceKeyFile::kKeyBytes == kKeyBytes);

const unsigned char* u8(const QByteArray& a) {
  return reinterpret_cast<const unsigned char*>(a.constData());
}

const unsigned char* u8(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

void startSodium() {
  // The static runs the initialisation once and keeps its status, so after a failure each later
  // call throws too.
  static const int status = sodium_init();
  if (status < 0) {
    throw std::runtime_error("libsodium could not be initialised");
  }
}

KeyringSecret keyring(const DeviceKeyProtector::Options& options) {
  return {QString::fromLatin1(kKeyringService), QString::fromLatin1(kKeyringEntry), options.keyringTimeout};
}

} // namespace

DeviceKeyProtector::DeviceKeyProtector(Options options) : options_(std::move(options)) {}

DeviceKeyProtector::~DeviceKeyProtector() {
  if (key_ && !key_->isEmpty()) {
    sodium_memzero(key_->data(), static_cast<size_t>(key_->size()));
  }
}

std::optional<QByteArray> DeviceKeyProtector::findKey() {
  if (key_) {
    return key_;
  }
  // The keyring is asked once per process; an absent session bus means no keyring can answer at all.
  if (keyringState_ == KeyringState::unknown) {
    // Set before the attempt, so that a skipped or failed query counts as unavailable and is not
    // repeated by this object.
    keyringState_ = KeyringState::unavailable;
    if (options_.useKeyring && QCoreApplication::instance() && KeyringSecret::sessionBusConfigured()) {
      const KeyringSecret::ReadResult result = keyring(options_).read();
      if (result.status == KeyringSecret::Status::found && result.data.size() == kKeyBytes) {
        keyringState_ = KeyringState::answers;
        key_ = result.data;
        return key_;
      }
      // The keyring replied but held no key of the right size. It still counts as answering, so a
      // new key can be written there if the key file has none either.
      if (result.status != KeyringSecret::Status::unavailable) {
        keyringState_ = KeyringState::answers;
      }
    }
  }
  if (auto key = DeviceKeyFile(options_.keyFilePath).load()) {
    key_ = std::move(key);
  }
  return key_;
}

QByteArray DeviceKeyProtector::deviceKey(bool create) {
  if (auto key = findKey()) {
    return *key;
  }
  if (!create) {
    throw std::runtime_error("no device key on this machine");
  }
  startSodium();
  QByteArray key(kKeyBytes, Qt::Uninitialized);
  randombytes_buf(key.data(), kKeyBytes);
  // This relies on findKey() having settled keyringState_ above. A keyring that refuses the write
  // falls back to the file, and if that save throws, the key is not cached and nothing gets sealed
  // under it.
  if (keyringState_ != KeyringState::answers || !keyring(options_).write(key)) {
    DeviceKeyFile(options_.keyFilePath).save(key);
  }
  key_ = key;
  return key;
}

std::string DeviceKeyProtector::protect(std::string_view plain) {
  const QByteArray key = deviceKey(true);
  startSodium();
  // With a 24-byte nonce and a 16-byte tag, 100 bytes of input give a 140-byte blob.
  std::string out(kNonceBytes + plain.size() + kTagBytes, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  randombytes_buf(nonce, kNonceBytes);
  unsigned long long written = 0;
  // The same associated data, without its terminating zero, must be given when opening, or
  // authentication fails.
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      nonce + kNonceBytes, &written, u8(plain), static_cast<unsigned long long>(plain.size()),
      reinterpret_cast<const unsigned char*>(kAad), sizeof kAad - 1, nullptr, nonce, u8(key));
  return out;
}

std::string DeviceKeyProtector::unprotect(std::string_view blob) {
  // Exactly 40 bytes is the shortest valid blob, the sealed form of empty input; the check also
  // keeps the size subtraction below from wrapping around.
  if (blob.size() < static_cast<size_t>(kNonceBytes + kTagBytes)) {
    throw std::runtime_error("protected secrets are truncated");
  }
  const QByteArray key = deviceKey(false);
  startSodium();
  std::string plain(blob.size() - kNonceBytes - kTagBytes, '\0');
  unsigned long long written = 0;
  const unsigned char* nonce = u8(blob);
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(
          reinterpret_cast<unsigned char*>(plain.data()), &written, nullptr, nonce + kNonceBytes,
          static_cast<unsigned long long>(blob.size() - kNonceBytes), reinterpret_cast<const unsigned char*>(kAad),
          sizeof kAad - 1, nonce, u8(key)) != 0) {
    // A wrong key and altered bytes both end here, as the tag check cannot tell them apart.
    throw std::runtime_error("protected secrets do not belong to this user and machine");
  }
  return plain;
}

} // namespace velmo
