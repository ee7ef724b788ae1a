/*
 * Derives key material of a chosen length from an input key by HKDF: one HMAC condenses salt and
 * input into a pseudorandom key, then a chain of HMACs under that key fills the output. The
 * intermediate secrets are wiped at the end; the returned bytes are the caller's to wipe.
 */
#include "core/crypto/hkdf.h"

#include "core/crypto/crypto_helpers.h"

#include <sodium.h>
#include <stdexcept>

namespace velmo {
namespace {

constexpr int kHashBytes = crypto_auth_hmacsha256_BYTES;

const unsigned char* bytesOf(const QByteArray& a) {
  return reinterpret_cast<const unsigned char*>(a.constData());
}

} // namespace

QByteArray hkdfSha256(const QByteArray& inputKey, const QByteArray& salt, const QByteArray& info, int length) {
  // The block counter is a single byte starting at 1, so 255 blocks of 32 bytes, 8160 in all, is
  // the limit. Length 0 gives an empty result.
  if (length < 0 || length > 255 * kHashBytes) {
    throw std::invalid_argument("HKDF output length out of range");
  }
  ensureSodium();

  // Extract: an empty salt is HashLen zero bytes, which HMAC pads to the same block as an empty key.
  unsigned char prk[kHashBytes];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, bytesOf(salt), static_cast<size_t>(salt.size()));
  crypto_auth_hmacsha256_update(&state, bytesOf(inputKey), static_cast<unsigned long long>(inputKey.size()));
  crypto_auth_hmacsha256_final(&state, prk);

  // Expand: T(i) = HMAC(PRK, T(i-1) | info | i).
  QByteArray out(length, Qt::Uninitialized);
  unsigned char block[kHashBytes];
  int written = 0;
  for (unsigned char counter = 1; written < length; ++counter) {
    // Finalising uses up the state, so each block starts again from prk.
    crypto_auth_hmacsha256_init(&state, prk, sizeof prk);
    if (counter > 1) {
      crypto_auth_hmacsha256_update(&state, block, sizeof block);
    }
    crypto_auth_hmacsha256_update(&state, bytesOf(info), static_cast<unsigned long long>(info.size()));
    crypto_auth_hmacsha256_update(&state, &counter, 1);
    crypto_auth_hmacsha256_final(&state, block);
    // The last block may be cut: for length 42 the first round copies 32 bytes and the second 10.
    const int take = std::min(kHashBytes, length - written);
    std::copy(block, block + take, out.data() + written);
    written += take;
  }
  sodium_memzero(prk, sizeof prk);
  sodium_memzero(block, sizeof block);
  sodium_memzero(&state, sizeof state);
  return out;
}

} // namespace velmo
