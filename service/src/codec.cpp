/*
 * Converts between bytes and text and wraps OpenSSL and the system clock. Both Base64 flavours
 * share one encoder and one symbol decoder, differing only in alphabet and padding, so the same
 * strictness applies to both. Malformed Base64 gives an empty optional, broken percent escapes are
 * copied through, ill-formed UTF-8 is replaced, and a failing OpenSSL digest or random call
 * throws. The only state kept between calls is the decode tables, built on first use and only read
 * afterwards.
 */
#include "codec.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace velmo::service::codec {
namespace {

constexpr char kStd[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// A tail of one byte gives two symbols and a tail of two gives three. "A" (0x41) splits into
// 010000 and 01 followed by four zero bits, so it becomes "QQ==" with padding and "QQ" without.
std::string encode(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts to an unsigned byte matter where char is signed: a byte of 0x80 or more would
    // otherwise sign-extend and overwrite its neighbours' bits.
    const std::uint32_t v =
        (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint8_t(bytes[i]) << 16;
    if (rest == 2) v |= std::uint8_t(bytes[i + 1]) << 8;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (rest == 2) out += alphabet[(v >> 6) & 63];
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

using Table = std::array<std::int8_t, 256>;

// Covers all 256 byte values, so any input character can index it. The -1 entries include '=',
// which is how padding in the wrong place gets rejected.
Table makeTable(const char* alphabet) {
  Table t{};
  t.fill(-1);
  for (int i = 0; i < 64; ++i)
    t[std::uint8_t(alphabet[i])] = std::int8_t(i);
  return t;
}

// Decodes unpadded symbols; the caller has removed padding and checked the length.
std::optional<std::string> decodeSymbols(std::string_view text, const Table& table) {
  // A single symbol past a group of four holds six bits, less than a byte, so no encoding has this
  // length.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    const int v = table[std::uint8_t(c)];
    if (v < 0) return std::nullopt;
    // Used bits are left to drift off the top of acc: at most six are waiting when a symbol is
    // added, and only the low ones are read.
    acc = (acc << 6) | std::uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  // Leftover bits must be zero, so every byte string has exactly one encoding.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

} // namespace

std::string base64Encode(std::string_view bytes) {
  return encode(bytes, kStd, true);
}
std::string base64UrlEncode(std::string_view bytes) {
  return encode(bytes, kUrl, false);
}

std::optional<std::string> base64Decode(std::string_view text) {
  static const Table table = makeTable(kStd);
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t pad = 0;
  // A third '=' is not stripped and then fails the table lookup.
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=')
    ++pad;
  return decodeSymbols(text.substr(0, text.size() - pad), table);
}

bool isBase64(std::string_view text) {
  static const Table table = makeTable(kStd);
  if (text.size() % 4 != 0) return false;
  std::size_t pad = 0;
  while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=')
    ++pad;
  const std::size_t n = text.size() - pad;
  for (std::size_t i = 0; i < n; ++i)
    if (table[std::uint8_t(text[i])] < 0) return false;
  // Whole groups have no spare bits, and empty text passes here too. Beyond this point the length
  // is at least 4, so n is at least 2 and text[n - 1] exists.
  if (pad == 0) return true;
  // The last symbol's unused low bits must be zero, as base64Decode requires.
  const int last = table[std::uint8_t(text[n - 1])];
  // Three symbols hold 18 bits for 16 of data, leaving two spare; two symbols hold 12 for 8,
  // leaving four. "QQ==" passes, while "QR==" fails because R ends in 0001.
  return pad == 1 ? (last & 0x3) == 0 : (last & 0xF) == 0;
}

std::optional<std::string> base64UrlDecode(std::string_view text) {
  static const Table table = makeTable(kUrl);
  // Padding is accepted only when it fills the last group: "QQ" and "QQ==" both decode to "A", but
  // "QQ=" keeps its '=' and is refused.
  if (text.size() % 4 == 0) {
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=')
      ++pad;
    text = text.substr(0, text.size() - pad);
  }
  return decodeSymbols(text, table);
}

std::string sha256(std::string_view data) {
  std::string out(32, '\0');
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &len, EVP_sha256(), nullptr) !=
      1)
    throw std::runtime_error("sha256 failed");
  return out;
}

std::string randomBytes(std::size_t count) {
  std::string out(count, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1)
    throw std::runtime_error("random source failed");
  return out;
}

std::string newUuid() {
  std::string b = randomBytes(16);
  // Fixes the version digit to 4 and, on the next line, the variant bits to 10, so the fourth
  // group starts with 8, 9, a or b. The other 122 bits stay random.
  b[6] = char((b[6] & 0x0F) | 0x40);
  b[8] = char((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[(std::uint8_t(b[i]) >> 4) & 15];
    out += hex[std::uint8_t(b[i]) & 15];
  }
  return out;
}

// Checks the shape only: either letter case and any version or variant digit pass, not just what
// newUuid makes.
bool isUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Without two hex digits after it, a '%' is copied as it stands, so "100%" is unchanged.
    // Decoded bytes can be anything, including zero or ill-formed UTF-8.
    if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

std::string percentEncode(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Unsigned, so that u >> 4 stays within 0 to 15 as an index into hex.
    const auto u = std::uint8_t(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_' ||
        u == '.' || u == '~') {
      out += c;
    } else {
      out += '%';
      out += hex[u >> 4];
      out += hex[u & 15];
    }
  }
  return out;
}

std::map<std::string, std::string> parseQuery(std::string_view query) {
  std::map<std::string, std::string> out;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    // Decoding comes after the split, so escaped separators stay in the value: "a=b%26c" gives
    // "b&c". A pair without '=' becomes a key with an empty value.
    std::string key = percentDecode(pair.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? std::string{} : percentDecode(pair.substr(eq + 1), true);
    out.emplace(std::move(key), std::move(value));
  }
  return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at `at`, or 0 with `valid` set to how many of its bytes fit a sequence.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at, std::size_t& valid) {
  const auto byte = [&](std::size_t i) { return std::uint8_t(text[i]); };
  const std::uint8_t lead = byte(at);
  valid = 0;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF; // the range allowed for the byte after the lead
  // C0 and C1 are excluded because they could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;  // no overlong forms
    if (lead == 0xED) high = 0x9F; // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F; // nothing past U+10FFFF
  } else {
    return 0;
  }
  valid = 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return 0;
    const std::uint8_t b = byte(at + i);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
    ++valid;
  }
  return length;
}

} // namespace

std::string toValidUtf8(std::string text) {
  std::size_t i = 0, valid = 0;
  while (i < text.size()) {
    const std::size_t n = utf8SequenceAt(text, i, valid);
    if (n == 0) break;
    i += n;
  }
  if (i == text.size()) return text; // the usual case: nothing to replace
  std::string out = text.substr(0, i);
  while (i < text.size()) {
    const std::size_t n = utf8SequenceAt(text, i, valid);
    if (n > 0) {
      out.append(text, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // An invalid lead leaves valid at 0, so at least one byte must be skipped or the loop would
      // never end. For E2 82 41, valid is 2: one U+FFFD replaces both bytes, then "A" is kept.
      i += std::max<std::size_t>(valid, 1);
    }
  }
  return out;
}

// A single pass over the input, so the '&' of an inserted entity is not escaped again.
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

// Wall-clock time since the Unix epoch, so it can jump when the system clock is adjusted.
std::int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string isoUtc(std::int64_t ms) {
  const std::time_t secs = std::time_t(ms / 1000);
  std::tm tm{};
  // gmtime_r writes into the local tm, avoiding the static buffer that gmtime shares between
  // threads. 1500 ms gives "1970-01-01T00:00:01.500Z".
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
  return buf;
}

} // namespace velmo::service::codec
