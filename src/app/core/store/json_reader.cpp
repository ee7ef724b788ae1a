/*
 * Turns JSON text into a Json value in two stages: a strict reader makes one forward pass, and
 * when it gives up, the library parses the same text from its first character. The reader's
 * methods share one cursor, at_, bounded by end_, and on success leave it just past what they
 * accepted. A false travels straight up through the nested calls without rewinding, so the cursor
 * and the half-built output mean nothing after it.
 */
#include "core/store/json_reader.h"

#include "core/system/utf8_encoding.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace velmo {
namespace {

// Deeper text goes to the library, which reads any depth without recursion.
constexpr int kMaxDepth = 256;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A recursive-descent reader that gives up (returns false) on anything it does not read exactly as the library
// does: malformed text, numbers out of range, a byte order mark, deep nesting. The library then reads the text anew.
class FastJsonReader {
public:
  // Keeps pointers into the text without copying it, so the text must outlive the reader; no
  // terminating zero is needed.
  explicit FastJsonReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool read(Json& out) {
    skipSpace();
    if (!value(out, 0)) return false;
    skipSpace();
    // Text left over after the one value, as in "1 2", makes the whole read fail.
    return at_ == end_;
  }

private:
  void skipSpace() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
      ++at_;
  }

  bool literal(std::string_view word) {
    // The length is compared first, so a text ending in "tru" is refused without reading past
    // end_.
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::string_view(at_, word.size()) != word) {
      return false;
    }
    at_ += word.size();
    return true;
  }

  bool value(Json& out, int depth) {
    if (at_ == end_) return false;
    switch (*at_) {
    case '{':
      return object(out, depth);
    case '[':
      return array(out, depth);
    case '"': {
      ++at_;
      std::string text;
      if (!string(text)) return false;
      out = std::move(text);
      return true;
    }
    case 't':
      out = true;
      return literal("true");
    case 'f':
      out = false;
      return literal("false");
    case 'n':
      out = nullptr;
      return literal("null");
    // number() also refuses whatever cannot start a value, so "[1,]" fails here on the ']' after
    // the comma.
    default:
      return number(out);
    }
  }

  bool object(Json& out, int depth) {
    // The outermost value has depth 0, so 256 containers may be nested and the 257th is refused,
    // which bounds the recursion.
    if (depth >= kMaxDepth) return false;
    ++at_;
    out = Json::object();
    skipSpace();
    if (at_ < end_ && *at_ == '}') {
      ++at_;
      return true;
    }
    while (true) {
      if (at_ == end_ || *at_ != '"') return false;
      ++at_;
      std::string key;
      if (!string(key)) return false;
      skipSpace();
      if (at_ == end_ || *at_ != ':') return false;
      ++at_;
      skipSpace();
      // A repeated key keeps its first place and takes the last value, as the library's reader does.
      if (!value(out[std::move(key)], depth + 1)) return false;
      skipSpace();
      if (at_ == end_) return false;
      if (*at_ == '}') {
        ++at_;
        return true;
      }
      if (*at_ != ',') return false;
      ++at_;
      skipSpace();
    }
  }

  bool array(Json& out, int depth) {
    if (depth >= kMaxDepth) return false;
    ++at_;
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    skipSpace();
    if (at_ < end_ && *at_ == ']') {
      ++at_;
      return true;
    }
    while (true) {
      // The element is added first and then filled in place, instead of being built apart and
      // copied in.
      elements.emplace_back();
      if (!value(elements.back(), depth + 1)) return false;
      skipSpace();
      if (at_ == end_) return false;
      if (*at_ == ']') {
        ++at_;
        return true;
      }
      if (*at_ != ',') return false;
      ++at_;
      skipSpace();
    }
  }

  // After the opening quote; leaves the position after the closing one.
  bool string(std::string& out) {
    // The first loop only scans, so a string of plain ASCII without escapes is copied in one go.
    // At a backslash, a control character or a non-ASCII byte it stops, and the second loop
    // continues from there, appending to the prefix.
    const char* start = at_;
    while (at_ < end_) {
      // Unsigned, because with a signed char the bytes from 0x80 up would be negative and pass for
      // control characters.
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        out.assign(start, at_);
        ++at_;
        return true;
      }
      if (c == '\\' || c < 0x20 || c >= 0x80) break;
      ++at_;
    }
    out.assign(start, at_);
    while (at_ < end_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (c >= 0x80) {
        if (!utf8Sequence(out)) return false;
      } else {
        out += static_cast<char>(c);
        ++at_;
      }
    }
    return false;
  }

  bool escape(std::string& out) {
    ++at_;
    if (at_ == end_) return false;
    const char c = *at_++;
    switch (c) {
    case '"':
    case '\\':
    case '/':
      out += c;
      return true;
    case 'b':
      out += '\b';
      return true;
    case 'f':
      out += '\f';
      return true;
    case 'n':
      out += '\n';
      return true;
    case 'r':
      out += '\r';
      return true;
    case 't':
      out += '\t';
      return true;
    case 'u':
      break;
    default:
      return false;
    }
    int unit = hex4();
    // Refuses both a failed hex4() and a low surrogate that no high one precedes.
    if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
    auto codePoint = static_cast<std::uint32_t>(unit);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
      at_ += 2;
      const int low = hex4();
      // A failed hex4() gives -1, which this range check refuses as well.
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // Each surrogate carries ten bits: for D83D DE00, 0x3D shifted left by ten is 0xF400, and
      // 0x10000 + 0xF400 + 0x200 gives U+1F600.
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
    }
    appendUtf8(out, codePoint);
    return true;
  }

  int hex4() {
    // Gives 0 to 0xFFFF, or -1 with the cursor unmoved when fewer than four characters remain or
    // one is not a hex digit.
    if (end_ - at_ < 4) return -1;
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexValue(at_[i]);
      if (digit < 0) return -1;
      unit = unit * 16 + digit;
    }
    at_ += 4;
    return unit;
  }

  // One well-formed UTF-8 sequence (no overlong forms, surrogates or code points past U+10FFFF), copied as it is.
  bool utf8Sequence(std::string& out) {
    const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(at_[i]); };
    const unsigned char lead = byte(0);
    int length = 0;
    // Bounds of the second byte, narrowed below for four lead bytes. ED A0 80 would encode the
    // surrogate U+D800, and is refused because A0 is above 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Must come before the continuation bytes are read, since the text may end inside a sequence.
    if (end_ - at_ < length) return false;
    if (byte(1) < low || byte(1) > high) return false;
    for (int i = 2; i < length; ++i) {
      if (byte(i) < 0x80 || byte(i) > 0xBF) return false;
    }
    out.append(at_, static_cast<std::size_t>(length));
    at_ += length;
    return true;
  }

  // Integers become signed (with a minus) or unsigned numbers, anything with a fraction or exponent a double.
  bool number(Json& out) {
    const char* start = at_;
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_ || !isDigit(*at_)) return false;
    // A leading zero stands alone: "012" stops after the 0, and the caller then refuses the 1 that
    // follows.
    if (*at_ == '0') {
      ++at_;
    } else {
      while (at_ < end_ && isDigit(*at_))
        ++at_;
    }
    bool integer = true;
    if (at_ < end_ && *at_ == '.') {
      integer = false;
      ++at_;
      if (!digits()) return false;
    }
    if (at_ < end_ && (*at_ == 'e' || *at_ == 'E')) {
      integer = false;
      ++at_;
      if (at_ < end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (!digits()) return false;
    }
    if (integer && negative) return converted<std::int64_t>(start, out);
    if (integer) return converted<std::uint64_t>(start, out);
    double value = 0;
    const auto [end, error] = std::from_chars(start, at_, value);
    // "1e400" does not fit a double, so from_chars reports an error and the text goes to the
    // library.
    if (error != std::errc() || end != at_ || !std::isfinite(value)) return false;
    out = value;
    return true;
  }

  bool digits() {
    // At least one digit is required, which refuses "1." and "1e+".
    const char* start = at_;
    while (at_ < end_ && isDigit(*at_))
      ++at_;
    return at_ != start;
  }

  template <typename Integer> bool converted(const char* start, Json& out) {
    Integer value = 0;
    const auto [end, error] = std::from_chars(start, at_, value);
    // An integer too large for its 64-bit type ends here, such as 18446744073709551616, one past
    // the unsigned maximum.
    if (error != std::errc() || end != at_) return false;
    out = value;
    return true;
  }

  const char* at_;
  const char* end_;
};

} // namespace

Json parseJson(std::string_view text) {
  Json value;
  if (FastJsonReader(text).read(value)) return value;
  // Starts over from the text, not from the partly filled value; for malformed text the library
  // throws its parse error.
  return Json::parse(text.begin(), text.end());
}

} // namespace velmo
