#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmo {

// Only this many UTF-16 units of each argument are read, as the system's own command-line limit allows no more.
inline constexpr std::size_t kMaxArgumentUnits = 32767;

// The UTF-8 form of UTF-16 text; nothing when the text holds an unpaired surrogate.
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

// What the application receives from a split command line: every element after the program path, as UTF-8.
// An argument that is not valid UTF-16 (within its first kMaxArgumentUnits units) arrives empty, so the
// positions of the others stay as the user typed them.
std::vector<std::string> applicationArguments(std::span<const std::u16string_view> commandLine);

#ifdef _WIN32
// The same for this process's command line, split by the system's own splitter.
std::vector<std::string> processApplicationArguments();
#endif

} // namespace velmo
