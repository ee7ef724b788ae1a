#pragma once

#include <QByteArray>

namespace velmo {

// HKDF with HMAC-SHA256 (RFC 5869): extract with salt, expand with info to length bytes (at most 255 * 32).
QByteArray hkdfSha256(const QByteArray& inputKey, const QByteArray& salt, const QByteArray& info, int length);

} // namespace velmo
