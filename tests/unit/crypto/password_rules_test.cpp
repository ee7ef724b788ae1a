/*
 * Checks passwordProblem against a table of passwords, each with the rule expected to reject it or
 * none. The function returns an optional rule name, and rules are tried in a fixed order, so rows
 * that break several rules also pin down which comes first. The rows sit in pairs on both sides of
 * a limit where they can.
 */
#include "core/crypto/password_rules.h"
#include "unit/crypto/test_bytes.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

struct RuleCase {
  const char* name;
  QString password;
  const char* problem; // nullptr: acceptable
};

class PasswordRules : public testing::TestWithParam<RuleCase> {};

TEST_P(PasswordRules, firstFiringRuleDecides) {
  const RuleCase& c = GetParam();
  // An empty optional is read as "acceptable" below, so a mismatch prints a word instead of
  // failing on a missing value.
  const std::optional<QString> problem = passwordProblem(c.password);
  if (c.problem) {
    EXPECT_EQ(problem.value_or("acceptable"), QString::fromLatin1(c.problem));
  } else {
    EXPECT_EQ(problem.value_or("acceptable"), "acceptable");
  }
}

// Twelve code points are enough for length. A common word rejects when five characters or fewer
// remain: iloveyou2026! leaves 5, iloveyou20267! leaves 6 and passes. Four distinct characters are
// too simple, five are not, and a run of neighbouring characters is simple unless something breaks
// it, as z does in abcdefghijkz. 111111111111 breaks two rules and shows that common is tried
// before simple.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordRules,
    testing::Values(RuleCase{"empty", "", "short"}, RuleCase{"elevenAscii", "Xq7#mZ2!pL9", "short"},
                    // 11 code points but 17 UTF-16 code units: length counts code points.
                    RuleCase{"elevenCodePointsLongInUtf16", QStringLiteral(u"😀🔑🌲🚀🎈🧩aB3$x"), "short"},
                    RuleCase{"twelveCodePointsWithSurrogates", QStringLiteral(u"😀🔑🌲🚀🎈🧩aB3$x!"),
                             nullptr},
                    RuleCase{"commonWordMixedCase", "PassWord-x1!", "common"},
                    RuleCase{"commonCyrillicUpperCase", QStringLiteral(u"ПАРОЛЬ123456"), "common"},
                    RuleCase{"commonKeyboardRowsBothLayouts", QStringLiteral(u"qwertyЙЦУКЕН"), "common"},
                    RuleCase{"twoCommonWordsNoRest", "VelmoNotes!!", "common"},
                    RuleCase{"commonWordFiveLeft", "iloveyou2026!", "common"},
                    RuleCase{"commonWordSixLeftIsFine", "iloveyou20267!", nullptr},
                    RuleCase{"commonWordNotDominating", "password7x9k2q", nullptr},
                    RuleCase{"repeatedCharacter", "aaaaaaaaaaaa", "simple"},
                    RuleCase{"repeatedDigitAlsoCommon", "111111111111", "common"},
                    RuleCase{"ascendingAlphabet", "abcdefghijkl", "simple"},
                    RuleCase{"descendingAlphabet", "zyxwvutsrqpo", "simple"},
                    RuleCase{"alternatingNeighbours", "abababababab", "simple"},
                    RuleCase{"fourDistinctCharacters", "abcdabcdabcd", "simple"},
                    RuleCase{"fourDistinctMixedCase", "AbcAbcAbcAbc", "simple"},
                    RuleCase{"repeatedEmojiIsFewDistinct", QStringLiteral(u"😀😀😀😀😀😀😀😀😀😀😀😀"), "simple"},
                    RuleCase{"fiveDistinctCharacters", "abcdeabcdeabcde", nullptr},
                    RuleCase{"sequenceBrokenAtTheEnd", "abcdefghijkz", nullptr},
                    RuleCase{"ordinaryPassphrase", "correct horse battery", nullptr},
                    RuleCase{"mixedSymbols", "Tr0ub4dor&3x", nullptr}),
    [](const testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmo
