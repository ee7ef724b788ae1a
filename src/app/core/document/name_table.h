#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace velmo {

// The enumerator whose stored name is `name` in a table listed in the enum's order; nullopt for unknown names.
template <typename Enum, std::size_t N>
constexpr std::optional<Enum> enumNamed(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

} // namespace velmo
