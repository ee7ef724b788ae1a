#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Small helpers shared by the crypto code and its callers. Decoders throw std::invalid_argument on malformed text.
namespace velmo {

// n bytes from the operating system's cryptographically secure generator.
QByteArray randomBytes(qsizetype n);

// base64url without any "=" (43 characters for 32 bytes).
QString b64url(const QByteArray& bytes);
// Pads on the right with "=" to a multiple of 4, then decodes base64url; padded input is accepted as is.
QByteArray unb64url(const QString& text);

// Standard Base64 with "=" padding: ciphertexts, wrapped keys, salts and the stored seed and vault key.
QString b64(const QByteArray& bytes);
QByteArray unb64(const QString& text);
// The same for Base64 held as bytes (ASCII), without widening it to a QString first.
QByteArray unb64Ascii(QByteArrayView text);

// Makes sure libsodium is initialised; every primitive wrapper calls it first. Throws std::runtime_error if the
// library cannot start.
void ensureSodium();

} // namespace velmo
