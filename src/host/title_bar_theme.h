#pragma once

#include <cstdint>
#include <optional>

namespace velmo {

// What the system's "AppsUseLightTheme" value means for the window's title bar: dark for 0, light for any other
// value, and nothing (keep the system's default) when the value is absent or unreadable.
std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme);

} // namespace velmo
