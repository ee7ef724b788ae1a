/*
 * Guards the 32-byte vault key and does the work that needs it. Items and blobs are sealed
 * directly under it; the key itself is wrapped either under a password, through Argon2id on a pool
 * thread, or for another device, through X25519 and HKDF. All of these end in the envelope
 * functions, with a label as authenticated data that ties a ciphertext to its purpose, so it opens
 * only under the label it was sealed with. Unwrapped and generated keys both enter through
 * fromBytes, which checks their length.
 */
#include "core/crypto/vault_crypto.h"

#include "core/crypto/crypto_failure.h"
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/crypto_labels.h"
#include "core/crypto/envelope.h"
#include "core/crypto/hkdf.h"
#include "core/crypto/secret_wipe.h"
#include "core/system/off_thread.h"

#include <exception>
#include <sodium.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velmo {
namespace {

using Key = std::array<std::uint8_t, VaultCrypto::kKeyBytes>;
// Argon2 needs at least 8 blocks of 1 KiB for its one lane.
constexpr int kMinArgonMemoryKiB = 8;

// The header's sizes are plain constants; these checks stop the build if they and libsodium's ever
// disagree.
static_assert(VaultCrypto::kNonceBytes == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(VaultCrypto::kTagBytes == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(VaultCrypto::kKeyBytes == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(VaultCrypto::kSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(VaultCrypto::kKeyBytes == crypto_scalarmult_BYTES);

const unsigned char* u8(const QByteArray& a) {
  return reinterpret_cast<const unsigned char*>(a.constData());
}

QString labelText(std::string_view fixed) {
  return QString::fromLatin1(fixed.data(), static_cast<qsizetype>(fixed.size()));
}

// Only borrows the array, so no further copy of the key arises that would need wiping. The array
// must outlive the view.
QByteArrayView keyView(const std::array<std::uint8_t, VaultCrypto::kKeyBytes>& key) {
  return {key.data(), static_cast<qsizetype>(key.size())};
}

// The item label as UTF-8, built without a QString in between: it is made for every item sealed or opened.
QByteArray itemAadBytes(const QString& itemId, const QString& kindName) {
  // These bytes must equal itemAad() in UTF-8. The reserved size is exact for ASCII names; others
  // simply make the array grow.
  QByteArray aad;
  aad.reserve(static_cast<qsizetype>(labels::kItemLabelPrefix.size()) + itemId.size() + 1 + kindName.size());
  aad.append(labels::kItemLabelPrefix.data(), static_cast<qsizetype>(labels::kItemLabelPrefix.size()));
  aad.append(itemId.toUtf8());
  aad.append(':');
  aad.append(kindName.toUtf8());
  return aad;
}

QString handoverLabel(const QString& requestId) {
  return labelText(labels::kHandoverLabelPrefix) + requestId;
}

// HKDF-SHA256 over X25519(own, peer) with the handover salt and the request id as info.
QByteArray handoverKey(const DeviceKeyPair& own, const QString& peerPublicKey, const QString& requestId) {
  const QByteArray peer = unb64url(peerPublicKey);
  if (peer.size() != crypto_scalarmult_BYTES) {
    throw std::invalid_argument("peer public key must be 32 bytes");
  }
  if (own.seed.size() != crypto_scalarmult_SCALARBYTES) {
    throw std::invalid_argument("device private key must be 32 bytes");
  }
  ensureSodium();
  QByteArray shared(crypto_scalarmult_BYTES, Qt::Uninitialized);
  // Set up before the multiplication, so the shared secret is wiped on the throwing path as well.
  const WipeOnExit wipeShared(shared);
  // libsodium reports failure when the result is all zeros, as happens with low-order peer points.
  // Such a secret would not depend on our private key at all.
  if (crypto_scalarmult(reinterpret_cast<unsigned char*>(shared.data()), u8(own.seed), u8(peer)) != 0) {
    throw std::invalid_argument("peer public key is not a usable X25519 key");
  }
  // Each side combines its own private key with the other's public key and gets the same secret.
  // With the request id as info, the same two devices still get a different key for another
  // request.
  return hkdfSha256(shared, labelText(labels::kHandoverSalt).toUtf8(), requestId.toUtf8(), VaultCrypto::kKeyBytes);
}

// Runs Argon2id on the derivation pool; the caller resumes on its own thread when it is done.
QCoro::Task<QByteArray> deriveOffThread(QByteArray passwordUtf8, QByteArray salt, KdfParams params) {
  // The lambda is mutable so that its copy of the password can be overwritten; that happens on the
  // pool thread as soon as the derivation ends or throws.
  auto work = [pw = std::move(passwordUtf8), salt = std::move(salt), params]() mutable {
    const WipeOnExit wipePassword(pw);
    return VaultCrypto::derivePasswordKey(pw, salt, params);
  };
  QCoro::Task<QByteArray> deriving = runOffThread(VaultCrypto::derivationPool(), std::move(work));
  co_return co_await std::move(deriving);
}

// The parameters are taken by value because they must live in the coroutine frame across the
// co_await; references could dangle by then.
QCoro::Task<PasswordWrap> wrapKeyWithPassword(QByteArray vaultKey, QString password) {
  // A new salt for each wrap gives a different password key even when the password is the same.
  const QByteArray salt = randomBytes(VaultCrypto::kSaltBytes);
  const WipeOnExit wipeVaultKey(vaultKey);
  QByteArray passwordKey = co_await deriveOffThread(password.toUtf8(), salt, KdfParams::standard());
  const WipeOnExit wipePasswordKey(passwordKey);
  // The salt is returned in the clear beside the wrapped key, because unwrapWithPassword needs it,
  // together with the same costs, to derive the password key again.
  co_return PasswordWrap{b64(salt), b64(VaultCrypto::seal(passwordKey, vaultKey, labelText(labels::kVaultLabel)))};
}

} // namespace

// With one thread, derivations queue up, so the working memory of two never exists at once on this
// pool. The limit is set in the constructor, before the first caller can get hold of the pool,
// which is created on first use and shared by the process.
QThreadPool& VaultCrypto::derivationPool() {
  struct SingleThreadPool : QThreadPool {
    SingleThreadPool() { setMaxThreadCount(1); }
  };
  static SingleThreadPool pool;
  return pool;
}

VaultCrypto::VaultCrypto(const Key& key) : key_(key) {}

VaultCrypto::~VaultCrypto() {
  sodium_memzero(key_.data(), key_.size());
}

VaultCrypto VaultCrypto::generate() {
  return fromBytes(randomBytes(kKeyBytes));
}

VaultCrypto VaultCrypto::fromBytes(const QByteArray& key) {
  if (key.size() != kKeyBytes) {
    throw CryptoFailure(CryptoFailure::kBadKeyLength);
  }
  // This stack copy is needed only to build the object and is wiped once the vault holds its own.
  Key bytes{};
  std::copy(key.begin(), key.end(), bytes.begin());
  VaultCrypto vault(bytes);
  sodium_memzero(bytes.data(), bytes.size());
  return vault;
}

QByteArray VaultCrypto::keyBytes() const {
  // Hands out a separate copy of the raw key that the destructor does not reach, so whoever
  // receives it has to wipe it, as wrapKeyWithPassword does.
  return {reinterpret_cast<const char*>(key_.data()), kKeyBytes};
}

QByteArray VaultCrypto::seal(const QByteArray& key, const QByteArray& plaintext, const QString& label) {
  return sealEnvelope(key, plaintext, label.toUtf8());
}

QByteArray VaultCrypto::open(const QByteArray& key, const QByteArray& envelope, const QString& label) {
  return openEnvelope(key, envelope, label.toUtf8());
}

QString VaultCrypto::itemAad(const QString& itemId, const QString& kindName) {
  // Must stay in step with itemAadBytes, which sealing and opening items use; a difference in a
  // single byte makes authentication fail.
  return labelText(labels::kItemLabelPrefix) + itemId + QLatin1Char(':') + kindName;
}

QString VaultCrypto::blobAad(const QString& blobId) {
  return labelText(labels::kBlobLabelPrefix) + blobId;
}

QString VaultCrypto::sealItem(const QString& itemId, const QString& kindName,
                              const nlohmann::ordered_json& item) const {
  // The JSON text is UTF-8, but the sealed result is Base64 and therefore ASCII, so fromLatin1
  // loses nothing.
  const std::string text = item.dump();
  return QString::fromLatin1(
      sealItemText(itemId, kindName, QByteArrayView(text.data(), static_cast<qsizetype>(text.size()))));
}

QByteArray VaultCrypto::sealItemText(const QString& itemId, const QString& kindName, QByteArrayView itemJson) const {
  return sealEnvelope(keyView(key_), itemJson, itemAadBytes(itemId, kindName)).toBase64();
}

nlohmann::ordered_json VaultCrypto::openItem(const QString& itemId, const QString& kindName,
                                             const QString& ciphertext) const {
  QByteArray plain = unb64(ciphertext);
  // The Base64-decoded buffer becomes the plaintext in place. An item id or kind other than the
  // one used for sealing fails here with CryptoFailure, before any JSON is parsed.
  openEnvelopeInPlace(keyView(key_), plain, itemAadBytes(itemId, kindName));
  // The JSON parser rejects bytes that are not UTF-8.
  auto item = nlohmann::ordered_json::parse(plain.cbegin(), plain.cend());
  // The parser also accepts arrays, numbers and other bare values, which callers could not use as
  // an item.
  if (!item.is_object()) {
    throw std::invalid_argument("item plaintext is not a JSON object");
  }
  return item;
}

QByteArray VaultCrypto::openItemText(const QString& itemId, const QString& kindName, QByteArrayView ciphertext) const {
  // Returns the JSON text as it was sealed, without parsing it; unlike openItem, this does not
  // check that it is an object.
  QByteArray buffer = unb64Ascii(ciphertext);
  openEnvelopeInPlace(keyView(key_), buffer, itemAadBytes(itemId, kindName));
  return buffer;
}

QByteArray VaultCrypto::openBlob(const QString& blobId, const QByteArray& envelope) const {
  // Blobs arrive as raw envelope bytes, not Base64, and have a label prefix of their own.
  return openEnvelope(keyView(key_), envelope, blobAad(blobId).toUtf8());
}

QByteArray VaultCrypto::derivePasswordKey(const QByteArray& passwordUtf8, const QByteArray& salt,
                                          const KdfParams& params) {
  if (salt.size() != kSaltBytes) {
    throw std::invalid_argument("password salt must be 16 bytes");
  }
  // crypto_pwhash has no parameter for lanes and always uses one. Ignoring another value would
  // quietly derive a key that does not match the record.
  if (params.parallelism != 1) {
    throw std::invalid_argument("only one Argon2id lane is supported");
  }
  // The costs come from the service's vault record: a hostile or broken service must not make this device
  // allocate gigabytes or derive for hours. The program writes 64 MiB and 3 passes; up to four times the memory
  // and ten passes are taken, nothing beyond.
  if (params.memoryKiB < kMinArgonMemoryKiB || params.memoryKiB > VaultCrypto::kMaxArgonMemoryKiB ||
      params.iterations < 1 || params.iterations > VaultCrypto::kMaxArgonIterations) {
    throw std::invalid_argument("the vault asks for key-derivation costs outside the accepted range (at most " +
                                std::to_string(VaultCrypto::kMaxArgonMemoryKiB / 1024) + " MiB and " +
                                std::to_string(VaultCrypto::kMaxArgonIterations) + " passes)");
  }
  ensureSodium();
  // The call below takes memory in bytes, so 65536 KiB becomes 67108864; the cast to size_t comes
  // before the multiplication.
  QByteArray key(kKeyBytes, Qt::Uninitialized);
  // libsodium allocates the working memory and frees it before returning, on success and on failure.
  const int rc = crypto_pwhash(reinterpret_cast<unsigned char*>(key.data()), kKeyBytes, passwordUtf8.constData(),
                               static_cast<unsigned long long>(passwordUtf8.size()), u8(salt),
                               static_cast<unsigned long long>(params.iterations),
                               static_cast<size_t>(params.memoryKiB) * 1024U, crypto_pwhash_ALG_ARGON2ID13);
  if (rc != 0) {
    wipeSecret(key);
    throw std::runtime_error("Argon2id derivation failed (out of memory or parameters out of range)");
  }
  return key;
}

QCoro::Task<PasswordWrap> VaultCrypto::wrapWithPassword(const QString& password) const {
  // The coroutine gets its own copies, so it does not depend on this object or the caller's string.
  return wrapKeyWithPassword(keyBytes(), password);
}

QCoro::Task<VaultCrypto> VaultCrypto::unwrapWithPassword(QString password, QString salt, QString wrappedKey,
                                                         KdfParams params) {
  const QByteArray saltBytes = unb64(salt);
  const QByteArray envelope = unb64(wrappedKey);
  QByteArray passwordKey = co_await deriveOffThread(password.toUtf8(), saltBytes, params);
  const WipeOnExit wipePasswordKey(passwordKey);
  // There is no separate password check: a wrong password derives a wrong key, and the tag then
  // fails just as it does for a damaged envelope.
  QByteArray plain = open(passwordKey, envelope, labelText(labels::kVaultLabel));
  const WipeOnExit wipePlain(plain);
  co_return fromBytes(plain);
}

DeviceKeyPair VaultCrypto::newDeviceKeyPair() {
  // Any 32 random bytes will do as a private key, since X25519 clamps them when they are used.
  return keyPairFromSeed(randomBytes(crypto_scalarmult_SCALARBYTES));
}

DeviceKeyPair VaultCrypto::keyPairFromSeed(const QByteArray& seed) {
  if (seed.size() != crypto_scalarmult_SCALARBYTES) {
    throw std::invalid_argument("device private key must be 32 bytes");
  }
  ensureSodium();
  QByteArray publicKey(crypto_scalarmult_BYTES, Qt::Uninitialized);
  // crypto_scalarmult_base clamps the scalar as X25519 requires.
  crypto_scalarmult_base(reinterpret_cast<unsigned char*>(publicKey.data()), u8(seed));
  // The seed is returned as given, not clamped; crypto_scalarmult clamps it again in handoverKey,
  // so both uses agree.
  return {seed, publicKey};
}

QString VaultCrypto::publicKeyOf(const DeviceKeyPair& pair) {
  return b64url(pair.publicKey);
}

QString VaultCrypto::wrapForDevice(const DeviceKeyPair& own, const QString& peerPublicKey,
                                   const QString& requestId) const {
  // The request id enters twice, in the key derivation and in the label, so a wrapped key opens
  // only for the request it was made for.
  QByteArray key = handoverKey(own, peerPublicKey, requestId);
  const WipeOnExit wipeKey(key);
  return b64(sealEnvelope(key, keyView(key_), handoverLabel(requestId).toUtf8()));
}

VaultCrypto VaultCrypto::unwrapFromDevice(const DeviceKeyPair& own, const QString& peerPublicKey,
                                          const QString& requestId, const QString& wrappedKey) {
  const QByteArray envelope = unb64(wrappedKey);
  // Here the peer is the device that did the wrapping. A wrong peer key or request id still
  // derives some key, and the mismatch shows only when openEnvelope rejects the tag.
  QByteArray key = handoverKey(own, peerPublicKey, requestId);
  const WipeOnExit wipeKey(key);
  QByteArray plain = openEnvelope(key, envelope, handoverLabel(requestId).toUtf8());
  const WipeOnExit wipePlain(plain);
  return fromBytes(plain);
}

} // namespace velmo
