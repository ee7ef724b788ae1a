#include "platform/notifications/toast_delivery_time.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>

namespace velmo {
namespace {

TEST(ToastDeliveryTime, CountsTicksSince1601AndRefusesWhatTicksCannotHold) {
  struct Case {
    std::int64_t unixSeconds;
    std::optional<std::int64_t> ticks;
  };
  const Case cases[] = {
      {0, 116'444'736'000'000'000},                 // the Unix epoch
      {1, 116'444'736'010'000'000},                 // one second is ten million ticks
      {1'797'273'000, 134'417'466'000'000'000},     // 2026-12-14 18:30:00 UTC
      {-11'644'473'600, 0},                         // 1601-01-01 00:00:00 UTC
      {-11'644'473'601, std::nullopt},              // before 1601
      {910'692'730'085, 9'223'372'036'850'000'000}, // the last second the ticks can hold
      {910'692'730'086, std::nullopt},
      {INT64_MAX, std::nullopt},
      {INT64_MIN, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toastDeliveryTime(c.unixSeconds), c.ticks) << c.unixSeconds;
  }
}

} // namespace
} // namespace velmo
