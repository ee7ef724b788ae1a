/*
 * Finds one top-level member of a JSON object in a single forward pass, without building a tree or
 * decoding strings. The helpers share one cursor, which steps over name and value pairs until a
 * name matches; the span is the stretch the cursor covered on that value. The cursor is never
 * reset, so each search needs a fresh scanner.
 */
#include "core/store/json_member_span.h"

namespace velmo {
namespace {

class MemberScanner {
public:
  explicit MemberScanner(std::string_view text) : s_(text) {}

  std::optional<JsonSpan> find(std::string_view key) {
    space();
    if (!take('{')) return std::nullopt;
    for (bool first = true;; first = false) {
      space();
      if (take('}')) return std::nullopt;
      if (!first) {
        if (!take(',')) return std::nullopt;
        space();
      }
      std::string_view name;
      if (!string(name)) return std::nullopt;
      space();
      if (!take(':')) return std::nullopt;
      space();
      const std::size_t begin = p_;
      if (!value()) return std::nullopt;
      // The first of two equal names wins, and the text after it is not read. For key doc in
      // {"a":1,"doc":{"x":[2]}} the span is 13 to 22.
      if (name == key) return JsonSpan{begin, p_};
    }
  }

private:
  void space() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r'))
      ++p_;
  }

  bool take(char c) {
    if (p_ >= s_.size() || s_[p_] != c) return false;
    ++p_;
    return true;
  }

  // The raw content between the quotes, escapes as they are.
  bool string(std::string_view& raw) {
    if (!take('"')) return false;
    const std::size_t start = p_;
    // A backslash takes the next character with it, so \" does not end the string. A backslash at
    // the very end moves the cursor past the text, which the check below turns into a failure.
    while (p_ < s_.size() && s_[p_] != '"')
      p_ += s_[p_] == '\\' ? 2 : 1;
    if (p_ >= s_.size()) return false;
    raw = s_.substr(start, p_ - start);
    ++p_;
    return true;
  }

  // Objects and arrays by their brackets (strings stepped over, so brackets inside them do not count), anything
  // else up to the next delimiter.
  bool value() {
    if (p_ >= s_.size()) return false;
    if (s_[p_] != '{' && s_[p_] != '[') {
      if (s_[p_] == '"') {
        std::string_view ignored;
        return string(ignored);
      }
      const std::size_t start = p_;
      while (p_ < s_.size() && s_[p_] != ',' && s_[p_] != '}' && s_[p_] != ']' && s_[p_] != ' ' && s_[p_] != '\n')
        ++p_;
      return p_ > start;
    }
    // The value starts with a bracket, so depth is 1 before a closing one can lower it.
    std::size_t depth = 0;
    while (p_ < s_.size()) {
      const char c = s_[p_];
      if (c == '"') {
        std::string_view ignored;
        if (!string(ignored)) return false;
        continue;
      }
      ++p_;
      if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        return true;
      }
    }
    return false;
  }

  std::string_view s_;
  std::size_t p_ = 0;
};

} // namespace

std::optional<JsonSpan> jsonMemberSpan(std::string_view text, std::string_view key) {
  return MemberScanner(text).find(key);
}

} // namespace velmo
