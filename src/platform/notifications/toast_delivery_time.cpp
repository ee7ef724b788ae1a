/*
 * Shifts whole Unix seconds to the 1601 epoch and scales them to 100-nanosecond ticks, with an
 * empty result outside the range.
 */
#include "platform/notifications/toast_delivery_time.h"

#include <limits>

namespace velmo {

namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01 (369 years, 89 of them leap years).
constexpr std::int64_t kUnixEpochInWindowsSeconds = 11'644'473'600;

} // namespace

std::optional<std::int64_t> toastDeliveryTime(std::int64_t unixSeconds) {
  constexpr std::int64_t kLatest =
      std::numeric_limits<std::int64_t>::max() / kTicksPerSecond - kUnixEpochInWindowsSeconds;
  // Tested before the arithmetic, which could otherwise overflow; 0 passes and gives
  // 116'444'736'000'000'000.
  if (unixSeconds < -kUnixEpochInWindowsSeconds || unixSeconds > kLatest) {
    return std::nullopt;
  }
  return (unixSeconds + kUnixEpochInWindowsSeconds) * kTicksPerSecond;
}

} // namespace velmo
