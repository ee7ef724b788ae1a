/*
 * Checks how a check box fades between its two looks, with a clock the tests set by hand. A fade
 * is started for a box by number, time moves on, and the share of the checked look is read back.
 */
#include "features/editor/body/check_box_animations.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

struct FadeCase {
  const char* name;
  bool toChecked;
  qint64 elapsedMs;
  qreal share;
};

void PrintTo(const FadeCase& c, std::ostream* os) {
  *os << c.name;
}

class CheckBoxFadeTest : public ::testing::TestWithParam<FadeCase> {};

TEST_P(CheckBoxFadeTest, BlendsTheLooksOver120ms) {
  qint64 now = 1000;
  // The clock is read through the captured variable, so changing now moves time on without
  // waiting: 30 of 120 ms into unchecking leaves 0.75.
  CheckBoxAnimations fades([&] { return now; });
  fades.start(7, GetParam().toChecked);
  now += GetParam().elapsedMs;
  EXPECT_DOUBLE_EQ(fades.checkedShare(7, GetParam().toChecked), GetParam().share);
  // Other boxes show their state as it is.
  EXPECT_DOUBLE_EQ(fades.checkedShare(8, true), 1.0);
  EXPECT_DOUBLE_EQ(fades.checkedShare(8, false), 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Fades, CheckBoxFadeTest,
    ::testing::Values(FadeCase{"checking_starts_unchecked", true, 0, 0.0}, FadeCase{"checking_halfway", true, 60, 0.5},
                      FadeCase{"checking_done", true, 120, 1.0}, FadeCase{"checking_long_after", true, 5000, 1.0},
                      FadeCase{"unchecking_starts_checked", false, 0, 1.0},
                      FadeCase{"unchecking_a_quarter", false, 30, 0.75}, FadeCase{"unchecking_done", false, 120, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckBoxFadeTest, FlippingBackMidwayTurnsAroundFromTheShownLookAndFinishes) {
  qint64 now = 0;
  CheckBoxAnimations fades([&] { return now; });
  fades.start(3, true);
  now = 90;
  fades.start(3, false);
  // At 90 of 120 ms the box looked 0.75 checked, and turning around must start there, not jump to
  // 1.
  EXPECT_DOUBLE_EQ(fades.checkedShare(3, false), 0.75);
  EXPECT_TRUE(fades.advance());
  now = 180;
  // Going back from 0.75 takes 0.75 * 120 = 90 ms, so it ends at 180. Then advance() reports that
  // nothing is left to animate.
  EXPECT_DOUBLE_EQ(fades.checkedShare(3, false), 0.0);
  EXPECT_FALSE(fades.advance());
}

} // namespace
} // namespace velmo
