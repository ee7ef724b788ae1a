/*
 * Turns a split UTF-16 command line into UTF-8 arguments. The conversion is strict and gives up at
 * the first unpaired surrogate; the argument list turns that failure into an empty string instead
 * of dropping the element.
 */
#include "host/command_line.h"

#include "app/core/system/utf8_encoding.h"

namespace velmo {
namespace {

bool isHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::optional<std::string> utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (isLowSurrogate(unit)) {
      return std::nullopt;
    }
    if (!isHighSurrogate(unit)) {
      appendUtf8(out, unit);
      continue;
    }
    if (i + 1 == text.size() || !isLowSurrogate(text[i + 1])) {
      return std::nullopt;
    }
    const char32_t high = unit - 0xD800;
    const char32_t low = text[++i] - 0xDC00;
    // Each half carries ten bits of the offset above U+FFFF: D83D DE00 gives 0x3D and 0x200, so
    // 0x10000 + 0xF600 = U+1F600.
    appendUtf8(out, 0x10000 + ((high << 10) | low));
  }
  return out;
}

std::vector<std::string> applicationArguments(std::span<const std::u16string_view> commandLine) {
  std::vector<std::string> arguments;
  for (std::size_t i = 1; i < commandLine.size(); ++i) {
    arguments.push_back(utf16ToUtf8(commandLine[i].substr(0, kMaxArgumentUnits)).value_or(std::string()));
  }
  return arguments;
}

} // namespace velmo
