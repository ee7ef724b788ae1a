/*
 * Checks three pure rules of the interface kit: the initials taken from a name, the gradient
 * picked for it, and the layout chosen for a width. Each is called directly with plain values, so
 * no widget or window is created.
 */
#include "core/ui/v_avatar.h"
#include "core/ui/v_layout.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

struct InitialsCase {
  const char* name;
  const char* expected;
};

class InitialsTest : public ::testing::TestWithParam<InitialsCase> {};

TEST_P(InitialsTest, TakesUserPerceivedCharacters) {
  EXPECT_EQ(VAvatar::initials(QString::fromUtf8(GetParam().name)), QString::fromUtf8(GetParam().expected));
}

// Two or more words give the first character of the first two, so "anna maria lee" becomes "AM"; a
// single word gives its first two characters, or one if it has no more. Surrounding and repeated
// white space is ignored, letters are upper-cased, and a blank name gives "?".
INSTANTIATE_TEST_SUITE_P(
    Names, InitialsTest,
    ::testing::Values(InitialsCase{"  anna   maria \t lee  ", "AM"}, InitialsCase{"x", "X"},
                      InitialsCase{"øyvind", "ØY"}, InitialsCase{"", "?"}, InitialsCase{"   \t ", "?"},
                      InitialsCase{"ноутбук", "НО"}, InitialsCase{"Desk PC", "DP"},
                      // An emoji with a skin-tone modifier, and a letter with a combining accent, each count as one.
                      InitialsCase{"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDO"},
                      InitialsCase{"e\xCC\x81mile", "E\xCC\x81M"},
                      InitialsCase{"\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80",
                                   "\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80"}));

TEST(AvatarGradient, DependsOnlyOnTheLowerCasedName) {
  // The Cyrillic name makes sure that case is folded beyond ASCII too.
  for (const QString& name : {QStringLiteral("Anna Lee"), QStringLiteral("Office PC"), QStringLiteral("Ноутбук")}) {
    const int index = VAvatar::gradientIndex(name);
    EXPECT_GE(index, 0);
    EXPECT_LT(index, 4);
    EXPECT_EQ(VAvatar::gradientIndex(name.toUpper()), index) << name.toStdString();
    EXPECT_EQ(VAvatar::gradientIndex(name.toLower()), index) << name.toStdString();
  }
}

TEST(AvatarGradient, SpreadsNamesOverAllFourPairs) {
  bool seen[4] = {};
  // The names are fixed, so the spread is the same on each run and cannot fail by chance.
  for (int i = 0; i < 64; ++i) {
    seen[VAvatar::gradientIndex(QStringLiteral("device %1").arg(i))] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
}

TEST(LayoutOf, SwitchesAtTheBoundaries) {
  // Each boundary belongs to the wider layout: 719.9 is still phone and 720 is tablet, 1099.9 is
  // tablet and 1100 is desktop.
  const std::pair<double, VLayout> cases[] = {
      {0, VLayout::phone},       {719.9, VLayout::phone},  {720, VLayout::tablet},   {1000, VLayout::tablet},
      {1099.9, VLayout::tablet}, {1100, VLayout::desktop}, {2560, VLayout::desktop},
  };
  for (const auto& [width, expected] : cases) {
    EXPECT_EQ(layoutOf(width), expected) << width;
  }
}

} // namespace
} // namespace velmo
