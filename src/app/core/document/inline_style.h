#pragma once

#include "core/document/name_table.h"

#include <array>
#include <optional>
#include <string_view>

namespace velmo {

// The styles a text run carries in its "attributes". All but `link` are set only by the value true; `link` holds the
// address under "href".
enum class InlineStyle { bold, italic, underline, strikethrough, code, link };

// The one table of attribute keys, in the enum's order. "code" is also a block type's name; the two never meet.
inline constexpr std::array<std::string_view, 6> kInlineStyleKeys = {"bold",          "italic", "underline",
                                                                     "strikethrough", "code",   "href"};

constexpr std::string_view inlineStyleKey(InlineStyle style) {
  return kInlineStyleKeys[static_cast<std::size_t>(style)];
}

// The style an attribute key stands for; nullopt for keys the program does not know (they are kept as they are).
constexpr std::optional<InlineStyle> inlineStyleNamed(std::string_view key) {
  return enumNamed<InlineStyle>(kInlineStyleKeys, key);
}

} // namespace velmo
