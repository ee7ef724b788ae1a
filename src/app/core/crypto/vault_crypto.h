#pragma once

#include "core/api/kdf_params.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoroTask>
#include <QString>
#include <QThreadPool>
#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace velmo {

// An X25519 key pair of this device. The 32-byte private key is the "seed" the caller keeps to recreate the pair.
struct DeviceKeyPair {
  QByteArray seed;
  QByteArray publicKey;
};

// The result of wrapping the vault key under a notes password; both are standard Base64.
struct PasswordWrap {
  QString salt;
  QString wrappedKey;
};

// The unlocked vault key (32 bytes) and every operation that seals or opens with it.
//
// Envelope: 24-byte nonce | XChaCha20 ciphertext | 16-byte Poly1305 tag, with the label as associated data.
// Key and envelope faults raise CryptoFailure; malformed Base64, wrong-length public keys or seeds, and item
// plaintexts that are not UTF-8 JSON objects raise std::invalid_argument (or nlohmann::json::parse_error).
// Immutable; copies are cheap and independent, and each wipes its key bytes when destroyed.
class VaultCrypto {
public:
  static constexpr int kKeyBytes = 32;
  static constexpr int kNonceBytes = 24;
  static constexpr int kTagBytes = 16;
  static constexpr int kSaltBytes = 16;
  // The largest Argon2id costs a vault record may ask for; derivePasswordKey refuses more before deriving.
  static constexpr int kMaxArgonMemoryKiB = 256 * 1024;
  static constexpr int kMaxArgonIterations = 10;

  // Where password key derivation runs: one thread of its own, so a derivation never waits behind, or holds up,
  // the work Qt hands to the shared pool (the raster painter splits large fills across it and waits for them).
  static QThreadPool& derivationPool();

  static VaultCrypto generate();
  // CryptoFailure "vault key must be 32 bytes" unless exactly 32 bytes.
  static VaultCrypto fromBytes(const QByteArray& key);

  VaultCrypto(const VaultCrypto& other) = default;
  VaultCrypto& operator=(const VaultCrypto& other) = default;
  ~VaultCrypto();

  QByteArray keyBytes() const;

  // key must be 32 bytes (else CryptoFailure "vault key must be 32 bytes").
  static QByteArray seal(const QByteArray& key, const QByteArray& plaintext, const QString& label);
  static QByteArray open(const QByteArray& key, const QByteArray& envelope, const QString& label);

  static QString itemAad(const QString& itemId, const QString& kindName);
  static QString blobAad(const QString& blobId);

  // Base64 of the envelope of the compact JSON text of item.
  QString sealItem(const QString& itemId, const QString& kindName, const nlohmann::ordered_json& item) const;
  // The same from the item's compact JSON text as the store holds it: nothing is decoded or re-encoded.
  // The result is the Base64 text as ASCII bytes.
  QByteArray sealItemText(const QString& itemId, const QString& kindName, QByteArrayView itemJson) const;
  // The item object back; the envelope must carry exactly this id and kind.
  nlohmann::ordered_json openItem(const QString& itemId, const QString& kindName, const QString& ciphertext) const;
  // The item's JSON text back, from Base64 as ASCII bytes: decoded into one buffer and decrypted there. The
  // text is not checked to be JSON.
  QByteArray openItemText(const QString& itemId, const QString& kindName, QByteArrayView ciphertext) const;
  QByteArray openBlob(const QString& blobId, const QByteArray& envelope) const;

  // Argon2id runs on a worker thread; the caller's thread keeps running its event loop meanwhile.
  // Wrapping always uses KdfParams::standard().
  QCoro::Task<PasswordWrap> wrapWithPassword(const QString& password) const;
  // A wrong password (or other params than those used to wrap) raises CryptoFailure "authentication failed".
  // Only one lane is supported: params.parallelism other than 1 raises std::invalid_argument.
  static QCoro::Task<VaultCrypto> unwrapWithPassword(QString password, QString salt, QString wrappedKey,
                                                     KdfParams params);
  // The Argon2id step alone, synchronous (32-byte output). Exposed for the reference tests and benchmarks.
  static QByteArray derivePasswordKey(const QByteArray& passwordUtf8, const QByteArray& salt, const KdfParams& params);

  static DeviceKeyPair newDeviceKeyPair();
  // seed must be 32 bytes (std::invalid_argument otherwise).
  static DeviceKeyPair keyPairFromSeed(const QByteArray& seed);
  // b64url of the public key (43 characters).
  static QString publicKeyOf(const DeviceKeyPair& pair);

  // Base64 envelope of the vault key under the handover key of (own pair, peer public key, request id).
  QString wrapForDevice(const DeviceKeyPair& own, const QString& peerPublicKey, const QString& requestId) const;
  static VaultCrypto unwrapFromDevice(const DeviceKeyPair& own, const QString& peerPublicKey, const QString& requestId,
                                      const QString& wrappedKey);

private:
  explicit VaultCrypto(const std::array<std::uint8_t, kKeyBytes>& key);

  std::array<std::uint8_t, kKeyBytes> key_{};
};

} // namespace velmo
