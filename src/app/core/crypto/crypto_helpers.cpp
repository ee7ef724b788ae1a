#include "core/crypto/crypto_helpers.h"

#include <sodium.h>
#include <stdexcept>

namespace velmo {
namespace {

QByteArray decodeStrict(const QString& text, QByteArray::Base64Options alphabet, const char* what) {
  // Base64 is ASCII: anything else cannot be a valid encoding (and must not be narrowed to '?').
  for (const QChar c : text) {
    if (c.unicode() > 0x7f) {
      throw std::invalid_argument(std::string("malformed ") + what + " text");
    }
  }
  if (text.size() % 4 != 0) {
    throw std::invalid_argument(std::string("malformed ") + what + " text");
  }
  auto result = QByteArray::fromBase64Encoding(text.toLatin1(), alphabet | QByteArray::AbortOnBase64DecodingErrors);
  if (!result) {
    throw std::invalid_argument(std::string("malformed ") + what + " text");
  }
  return std::move(result.decoded);
}

} // namespace

void ensureSodium() {
  // sodium_init is idempotent and thread-safe; the static makes later calls free.
  static const int status = sodium_init();
  if (status < 0) {
    throw std::runtime_error("libsodium could not be initialised");
  }
}

QByteArray randomBytes(qsizetype n) {
  if (n < 0) {
    throw std::invalid_argument("randomBytes: negative count");
  }
  ensureSodium();
  QByteArray out(n, Qt::Uninitialized);
  randombytes_buf(out.data(), static_cast<size_t>(n));
  return out;
}

QString b64url(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray unb64url(const QString& text) {
  QString padded = text;
  while (padded.size() % 4 != 0) {
    padded.append(QLatin1Char('='));
  }
  return decodeStrict(padded, QByteArray::Base64UrlEncoding, "base64url");
}

QString b64(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64());
}

QByteArray unb64(const QString& text) {
  return decodeStrict(text, QByteArray::Base64Encoding, "Base64");
}

} // namespace velmo
