/*
 * Checks that the arguments given to a process reach processApplicationArguments as UTF-8, without
 * the program path. Each case starts a child in the print-arguments role with a raw command line
 * tail, and that child runs printProcessArguments. Both sides encode with the same hex function,
 * so the parent only compares two strings.
 */
#include "host/command_line.h"
#include "windows/child_process.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmo {
namespace {

std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  // Reading as unsigned char keeps bytes above 0x7F from becoming negative indexes; 0xD0 gives
  // "d0".
  for (const unsigned char byte : bytes) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

struct CommandLineCase {
  const char* name;
  std::wstring arguments; // as they stand on the command line after the program path
  std::vector<std::string> utf8;
};

class ProcessArguments : public testing::TestWithParam<CommandLineCase> {};

// The child prints what processApplicationArguments gave it, each argument hex-encoded and followed by a comma.
TEST_P(ProcessArguments, reachTheApplicationAsUtf8WithoutTheProgramPath) {
  const auto child = test::runChild(L"print-arguments", GetParam().arguments);
  ASSERT_TRUE(child.has_value());
  ASSERT_EQ(child->exitCode, 0u);
  std::string expected;
  for (const std::string& argument : GetParam().utf8) {
    // Hex holds no comma, so the separator stays unambiguous and an empty argument still shows: a,
    // empty, c becomes "61,,63,".
    expected += hex(argument) + ",";
  }
  EXPECT_EQ(child->output, expected);
}

// In the last case the lone surrogate spoils its whole argument, so the "b" after it is lost too,
// while its neighbours arrive intact.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessArguments,
    testing::Values(CommandLineCase{"none", L"", {}},
                    CommandLineCase{"quotedAndPlain", L"\"two words\" --open x", {"two words", "--open", "x"}},
                    CommandLineCase{"cyrillicAndEmoji",
                                    L"\u0417\u0430\u043c\u0435\u0442\u043a\u0438 \U0001F600",
                                    {"\xd0\x97\xd0\xb0\xd0\xbc\xd0\xb5\xd1\x82\xd0\xba\xd0\xb8", "\xf0\x9f\x98\x80"}},
                    CommandLineCase{"unpairedSurrogateArrivesEmpty",
                                    std::wstring(L"a ") + wchar_t(0xD800) + L"b c",
                                    {"a", "", "c"}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

} // namespace

// Entry of the child role above.
int printProcessArguments() {
  for (const std::string& argument : processApplicationArguments()) {
    std::printf("%s,", hex(argument).c_str());
  }
  return 0;
}

} // namespace velmo
