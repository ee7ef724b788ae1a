#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace velmo {

// The one sealed form of the vault: 24-byte random nonce | XChaCha20 ciphertext | 16-byte Poly1305 tag
// (XChaCha20-Poly1305-IETF), authenticated together with aad, which is not stored.
// A key of another length than 32 bytes raises CryptoFailure "vault key must be 32 bytes".
QByteArray sealEnvelope(QByteArrayView key, QByteArrayView plaintext, QByteArrayView aad);
// CryptoFailure "ciphertext too short" under 40 bytes, "authentication failed" when the tag does not verify.
QByteArray openEnvelope(QByteArrayView key, QByteArrayView envelope, QByteArrayView aad);
// The same, decrypting inside `envelope` itself: on return it holds the plaintext alone, and no second buffer
// was made. On failure its contents are unspecified.
void openEnvelopeInPlace(QByteArrayView key, QByteArray& envelope, QByteArrayView aad);

} // namespace velmo
