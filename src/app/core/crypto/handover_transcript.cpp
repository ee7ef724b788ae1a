/*
 * Computes the values two devices exchange and compare during a key handover: a random nonce, a
 * commitment to public key and nonce, and a six-digit code over the whole transcript. Commitment
 * and code both go through one length-prefixed hash, each under its own domain text, so a digest
 * made for one purpose does not serve for the other. The requester's nonce must be checked against
 * its commitment before the code means anything.
 */
#include "core/crypto/handover_transcript.h"

#include "core/crypto/crypto_helpers.h"
#include "core/crypto/crypto_labels.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <sodium.h>

namespace velmo {
namespace {

using Digest = std::array<unsigned char, crypto_generichash_BYTES>;

// BLAKE2b-256 over a domain text and fields that each carry their length, so that no two different lists of
// fields hash the same bytes.
Digest hashFields(std::string_view domain, std::initializer_list<QByteArray> fields) {
  ensureSodium();
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES);
  crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(domain.data()), domain.size());
  for (const QByteArray& field : fields) {
    // The length goes in as four big-endian bytes, so 43 becomes 00 00 00 2B. Without it the
    // fields "ab", "c" and "a", "bc" would feed the hash the same bytes.
    const auto size = static_cast<std::uint32_t>(field.size());
    const std::array<unsigned char, 4> length{static_cast<unsigned char>(size >> 24),
                                              static_cast<unsigned char>(size >> 16),
                                              static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
    crypto_generichash_update(&state, length.data(), length.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(field.constData()),
                              static_cast<unsigned long long>(field.size()));
  }
  Digest digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

} // namespace

QString HandoverTranscript::code() const {
  // The order of the fields is part of the protocol. Both devices must fill in requester and
  // approver by role, not as "mine" and "theirs", or their codes differ.
  const Digest digest = hashFields(labels::kCodePrefix, {requestId.toUtf8(), requesterPublicKey.toUtf8(),
                                                         approverPublicKey.toUtf8(), requesterNonce, approverNonce});
  // The first four digest bytes form a big-endian number whose last six decimal digits are shown:
  // 00 0F 42 4A is 1000010, which leaves 10 and prints as "000010".
  const std::uint32_t head = (std::uint32_t(digest[0]) << 24) | (std::uint32_t(digest[1]) << 16) |
                             (std::uint32_t(digest[2]) << 8) | std::uint32_t(digest[3]);
  return QStringLiteral("%1").arg(head % 1000000U, 6, 10, QLatin1Char('0'));
}

QByteArray newHandoverNonce() {
  return randomBytes(HandoverTranscript::kNonceBytes);
}

QString handoverCommitment(const QString& requesterPublicKey, const QByteArray& requesterNonce) {
  const Digest digest = hashFields(labels::kCommitPrefix, {requesterPublicKey.toUtf8(), requesterNonce});
  return b64url(QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())));
}

bool handoverCommitmentOpens(const QString& commitment, const QString& requesterPublicKey,
                             const QByteArray& requesterNonce) {
  if (requesterNonce.size() != HandoverTranscript::kNonceBytes) return false;
  const QByteArray expected = handoverCommitment(requesterPublicKey, requesterNonce).toLatin1();
  const QByteArray given = commitment.toLatin1();
  // The sizes are compared first because sodium_memcmp reads the same count from both buffers. It
  // takes the same time wherever they differ.
  return given.size() == expected.size() &&
         sodium_memcmp(given.constData(), expected.constData(), std::size_t(expected.size())) == 0;
}

} // namespace velmo
