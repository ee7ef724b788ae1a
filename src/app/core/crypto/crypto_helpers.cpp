#include "core/crypto/crypto_helpers.h"

#include <array>
#include <optional>
#include <sodium.h>
#include <stdexcept>
#include <string_view>

namespace velmo {
namespace {

// The value of each standard Base64 character, kInvalid for every other byte ('=' included).
constexpr unsigned char kInvalid = 0xff;
constexpr std::array<unsigned char, 256> kBase64Values = [] {
  std::array<unsigned char, 256> values{};
  values.fill(kInvalid);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    values[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  return values;
}();

// Standard Base64 with padding, strictly: a length that is a multiple of 4, alphabet characters only, and "="
// only as the last one or two characters. Item ciphertexts are decoded on every pull, and this table walk is
// several times faster than the general decoder; it accepts and rejects exactly what that one does in its
// strict mode.
std::optional<QByteArray> decodeStandardBase64(QByteArrayView ascii) {
  const auto* in = reinterpret_cast<const unsigned char*>(ascii.data());
  const qsizetype size = ascii.size();
  if (size % 4 != 0) return std::nullopt;
  if (size == 0) return QByteArray();
  const qsizetype padding = in[size - 1] != '=' ? 0 : (in[size - 2] == '=' ? 2 : 1);
  QByteArray out(size / 4 * 3 - padding, Qt::Uninitialized);
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const qsizetype fullGroups = size / 4 - (padding ? 1 : 0);
  for (qsizetype g = 0; g < fullGroups; ++g, in += 4) {
    const unsigned a = kBase64Values[in[0]], b = kBase64Values[in[1]], c = kBase64Values[in[2]],
                   d = kBase64Values[in[3]];
    // Valid values are below 64, so one invalid value makes the union all ones.
    if ((a | b | c | d) == kInvalid) return std::nullopt;
    const unsigned bits = (a << 18) | (b << 12) | (c << 6) | d;
    *o++ = static_cast<unsigned char>(bits >> 16);
    *o++ = static_cast<unsigned char>(bits >> 8);
    *o++ = static_cast<unsigned char>(bits);
  }
  if (padding) {
    const unsigned a = kBase64Values[in[0]], b = kBase64Values[in[1]];
    const unsigned c = padding == 1 ? kBase64Values[in[2]] : 0;
    if ((a | b | c) == kInvalid) return std::nullopt;
    const unsigned bits = (a << 18) | (b << 12) | (c << 6);
    *o++ = static_cast<unsigned char>(bits >> 16);
    if (padding == 1) *o++ = static_cast<unsigned char>(bits >> 8);
  }
  return out;
}

QByteArray decodeStrict(QByteArrayView ascii, QByteArray::Base64Options alphabet, const char* what) {
  if (ascii.size() % 4 != 0) {
    throw std::invalid_argument(std::string("malformed ") + what + " text");
  }
  if (alphabet == QByteArray::Base64Encoding) {
    if (auto decoded = decodeStandardBase64(ascii)) return std::move(*decoded);
    throw std::invalid_argument(std::string("malformed ") + what + " text");
  }
  // fromBase64Encoding only reads its argument; the raw wrapper spares a copy of the text.
  auto result = QByteArray::fromBase64Encoding(QByteArray::fromRawData(ascii.data(), ascii.size()),
                                               alphabet | QByteArray::AbortOnBase64DecodingErrors);
  if (!result) {
    throw std::invalid_argument(std::string("malformed ") + what + " text");
  }
  return std::move(result.decoded);
}

QByteArray decodeStrict(const QString& text, QByteArray::Base64Options alphabet, const char* what) {
  // Base64 is ASCII: anything else cannot be a valid encoding (and must not be narrowed to '?').
  for (const QChar c : text) {
    if (c.unicode() > 0x7f) {
      throw std::invalid_argument(std::string("malformed ") + what + " text");
    }
  }
  return decodeStrict(QByteArrayView(text.toLatin1()), alphabet, what);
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

QByteArray unb64Ascii(QByteArrayView text) {
  return decodeStrict(text, QByteArray::Base64Encoding, "Base64");
}

} // namespace velmo
