#pragma once

#include <cstdint>
#include <optional>

namespace velmo {

// The delivery moment of a scheduled toast as the Windows Runtime counts time (Windows.Foundation.DateTime:
// 100-nanosecond ticks since 1601-01-01 00:00 UTC), from whole seconds since the Unix epoch. Nothing for a moment
// before 1601 or beyond what the ticks can hold.
std::optional<std::int64_t> toastDeliveryTime(std::int64_t unixSeconds);

} // namespace velmo
