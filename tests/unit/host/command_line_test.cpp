/*
 * Checks how a UTF-16 command line becomes the UTF-8 arguments of the application. utf16ToUtf8 is
 * tested alone with a table of valid and broken strings, then applicationArguments with whole
 * command lines, where the program path is dropped and long arguments are cut.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace velmo {
namespace {

struct Utf16Case {
  const char* name;
  std::u16string text;
  // nullopt means that the text must be refused as a whole, which is different from an empty
  // result.
  std::optional<std::string> utf8;
};

class Utf16ToUtf8 : public testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8, convertsValidTextAndRejectsUnpairedSurrogates) {
  EXPECT_EQ(utf16ToUtf8(GetParam().text), GetParam().utf8);
}

// The valid cases sit on both sides of each change in byte count, such as U+07FF with two bytes
// and U+0800 with three. "b" is a literal of its own because "\x80b" would be read as one longer
// hex escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ToUtf8,
    testing::Values(
        Utf16Case{"empty", u"", ""}, Utf16Case{"ascii", u"--open note", "--open note"},
        Utf16Case{"lastOneByte", std::u16string{char16_t(0x7F)}, "\x7f"},
        Utf16Case{"firstTwoBytes", std::u16string{char16_t(0x80)}, "\xc2\x80"},
        Utf16Case{"cyrillic", u"Заметки", "\xd0\x97\xd0\xb0\xd0\xbc\xd0\xb5\xd1\x82\xd0\xba\xd0\xb8"},
        Utf16Case{"lastTwoBytes", u"\u07ff", "\xdf\xbf"}, Utf16Case{"firstThreeBytes", u"\u0800", "\xe0\xa0\x80"},
        Utf16Case{"euro", u"\u20ac", "\xe2\x82\xac"}, Utf16Case{"lastThreeBytes", u"\uffff", "\xef\xbf\xbf"},
        Utf16Case{"surrogatePair", u"a\U0001F600b",
                  "a\xf0\x9f\x98\x80"
                  "b"},
        Utf16Case{"highestCodePoint", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"},
        Utf16Case{"loneHighAtEnd", std::u16string{u'a', char16_t(0xD83D)}, std::nullopt},
        Utf16Case{"loneHighBeforeLetter", std::u16string{char16_t(0xD83D), u'a'}, std::nullopt},
        Utf16Case{"loneLow", std::u16string{u'a', char16_t(0xDE00)}, std::nullopt},
        Utf16Case{"reversedPair", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, std::nullopt},
        Utf16Case{"twoHighs", std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, std::nullopt}),
    [](const testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

// The views point into commandLine, which therefore has to outlive the call; the returned strings
// own their text.
std::vector<std::string> argumentsOf(const std::vector<std::u16string>& commandLine) {
  const std::vector<std::u16string_view> views(commandLine.begin(), commandLine.end());
  return applicationArguments(views);
}

TEST(ApplicationArguments, dropTheProgramPathAndKeepPositions) {
  EXPECT_EQ(argumentsOf({}), std::vector<std::string>{});
  EXPECT_EQ(argumentsOf({u"C:\\Program Files\\VelmoNotes\\VelmoNotes.exe"}), std::vector<std::string>{});
  // An argument that cannot be converted becomes an empty string instead of vanishing, so the one
  // after it keeps its position.
  const std::u16string broken{u'x', char16_t(0xDC00)};
  EXPECT_EQ(argumentsOf({u"VelmoNotes.exe", u"--lang", broken, u"Задачи"}),
            (std::vector<std::string>{"--lang", "", "\xd0\x97\xd0\xb0\xd0\xb4\xd0\xb0\xd1\x87\xd0\xb8"}));
}

TEST(ApplicationArguments, readOnlyTheLengthTheSystemAllows) {
  const std::u16string longest(kMaxArgumentUnits, u'a');
  const std::u16string tooLong = longest + u"bc";
  // A pair cut by the limit leaves an unpaired surrogate behind.
  const std::u16string pairAcrossTheLimit = std::u16string(kMaxArgumentUnits - 1, u'a') + u"\U0001F600";
  EXPECT_EQ(argumentsOf({u"p", longest, tooLong, pairAcrossTheLimit}),
            (std::vector<std::string>{std::string(kMaxArgumentUnits, 'a'), std::string(kMaxArgumentUnits, 'a'), ""}));
}

} // namespace
} // namespace velmo
