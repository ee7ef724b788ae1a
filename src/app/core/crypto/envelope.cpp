/*
 * Seals and opens byte strings with libsodium's XChaCha20-Poly1305. Sealing writes nonce,
 * ciphertext and tag into one buffer, and both ways of opening read that same layout back. Key and
 * length are checked before libsodium sees them, and a tag that does not verify becomes a
 * CryptoFailure. One opening function returns a new buffer, the other works in the caller's.
 */
#include "core/crypto/envelope.h"

#include "core/crypto/crypto_failure.h"
#include "core/crypto/crypto_helpers.h"

#include <sodium.h>

namespace velmo {
namespace {

constexpr qsizetype kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr qsizetype kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr qsizetype kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

const unsigned char* u8(QByteArrayView bytes) {
  return reinterpret_cast<const unsigned char*>(bytes.data());
}

void requireKey(QByteArrayView key) {
  if (key.size() != kKeyBytes) {
    throw CryptoFailure(CryptoFailure::kBadKeyLength);
  }
}

} // namespace

QByteArray sealEnvelope(QByteArrayView key, QByteArrayView plaintext, QByteArrayView aad) {
  requireKey(key);
  ensureSodium();
  // The buffer gets its final size at once: 100 bytes of plaintext need 24 + 100 + 16 = 140. It
  // may start uninitialised because the nonce and the cipher output fill it completely.
  QByteArray out(kNonceBytes + plaintext.size() + kTagBytes, Qt::Uninitialized);
  auto* nonce = reinterpret_cast<unsigned char*>(out.data());
  // Each call draws a new nonce. Two messages under the same key and nonce would share a key
  // stream and give away the XOR of their plaintexts.
  randombytes_buf(nonce, kNonceBytes);
  unsigned long long written = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + kNonceBytes, &written, u8(plaintext),
                                             static_cast<unsigned long long>(plaintext.size()), u8(aad),
                                             static_cast<unsigned long long>(aad.size()), nullptr, nonce, u8(key));
  return out;
}

QByteArray openEnvelope(QByteArrayView key, QByteArrayView envelope, QByteArrayView aad) {
  requireKey(key);
  // Exactly 40 bytes is valid and opens to an empty plaintext. Anything shorter would make the
  // plaintext size below negative.
  if (envelope.size() < kNonceBytes + kTagBytes) {
    throw CryptoFailure(CryptoFailure::kTooShort);
  }
  ensureSodium();
  const unsigned char* nonce = u8(envelope);
  QByteArray plain(envelope.size() - kNonceBytes - kTagBytes, Qt::Uninitialized);
  unsigned long long written = 0;
  const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
      reinterpret_cast<unsigned char*>(plain.data()), &written, nullptr, nonce + kNonceBytes,
      static_cast<unsigned long long>(envelope.size() - kNonceBytes), u8(aad),
      static_cast<unsigned long long>(aad.size()), nonce, u8(key));
  if (rc != 0) {
    throw CryptoFailure(CryptoFailure::kAuthFailed);
  }
  return plain;
}

void openEnvelopeInPlace(QByteArrayView key, QByteArray& envelope, QByteArrayView aad) {
  requireKey(key);
  if (envelope.size() < kNonceBytes + kTagBytes) {
    throw CryptoFailure(CryptoFailure::kTooShort);
  }
  ensureSodium();
  auto* bytes = reinterpret_cast<unsigned char*>(envelope.data());
  const unsigned char* nonce = bytes;
  unsigned char* cipher = bytes + kNonceBytes;
  // The tag is checked before anything is written, and the stream is XORed over the ciphertext where it lies.
  unsigned long long written = 0;
  const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
      cipher, &written, nullptr, cipher, static_cast<unsigned long long>(envelope.size() - kNonceBytes), u8(aad),
      static_cast<unsigned long long>(aad.size()), nonce, u8(key));
  if (rc != 0) {
    throw CryptoFailure(CryptoFailure::kAuthFailed);
  }
  // The plaintext lies behind the nonce, so the nonce goes first and the tag after it: of 140
  // bytes 116 remain, then truncate keeps the 100 that were written.
  envelope.remove(0, kNonceBytes);
  envelope.truncate(static_cast<qsizetype>(written));
}

} // namespace velmo
