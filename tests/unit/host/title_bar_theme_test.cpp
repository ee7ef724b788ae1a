/*
 * Checks how the optional Windows setting for light apps decides on a dark title bar: only 0 asks
 * for dark, and any other number means light.
 */
#include "host/title_bar_theme.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace velmo {
namespace {

struct ThemeCase {
  const char* name;
  std::optional<std::uint32_t> appsUseLightTheme;
  // nullopt stands for no decision, which is expected when the setting is absent; false is a
  // decision for light.
  std::optional<bool> dark;
};

class DarkTitleBar : public testing::TestWithParam<ThemeCase> {};

TEST_P(DarkTitleBar, followsAppsUseLightTheme) {
  EXPECT_EQ(darkTitleBarFor(GetParam().appsUseLightTheme), GetParam().dark);
}

INSTANTIATE_TEST_SUITE_P(Cases, DarkTitleBar,
                         testing::Values(ThemeCase{"absentKeepsTheDefault", std::nullopt, std::nullopt},
                                         ThemeCase{"zeroIsDark", 0u, true}, ThemeCase{"oneIsLight", 1u, false},
                                         ThemeCase{"otherValuesAreLight", 2u, false},
                                         ThemeCase{"allBitsAreLight", 0xFFFFFFFFu, false}),
                         [](const testing::TestParamInfo<ThemeCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmo
