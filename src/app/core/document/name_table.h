#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace velmo {

constexpr std::string_view storedNameOf(std::string_view name) {
  return name;
}
template <typename Entry> constexpr std::string_view storedNameOf(const Entry& entry) {
  return entry.name;
}

// The enumerator whose stored name is `name` in a table listed in the enum's order (names, or rows with a `name`);
// nullopt for unknown names.
template <typename Enum, typename Entry, std::size_t N>
constexpr std::optional<Enum> enumNamed(const std::array<Entry, N>& table, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (storedNameOf(table[i]) == name) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

} // namespace velmo
