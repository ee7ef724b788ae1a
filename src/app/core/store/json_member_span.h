#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace velmo {

// Where the value of the top-level member `key` of the JSON object text `text` lies, as [begin, end); none when the
// text is not an object or has no such member. Values are stepped over, not checked: a stored record is read this
// way only to take its one large member out as text.
struct JsonSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};
std::optional<JsonSpan> jsonMemberSpan(std::string_view text, std::string_view key);

} // namespace velmo
