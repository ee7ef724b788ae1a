/*
 * Checks that a title and a body become a well-formed toast document, whatever characters they
 * hold.
 */
#include "platform/notifications/toast_xml.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(ToastXml, HoldsTitleThenBodyInAGenericBinding) {
  EXPECT_EQ(toastXml("Call Anna", "Due: 18:30"),
            "<toast useButtonStyle=\"true\"><visual><binding template=\"ToastGeneric\"><text>Call Anna</text>"
            "<text>Due: 18:30</text></binding></visual></toast>");
}

// Markup characters become entities, while broken UTF-8 and characters XML forbids are dropped and
// the text around them stays. The explicit length lets one input hold a zero byte, which would
// otherwise end it after nul.
TEST(ToastXml, TextCannotBreakTheDocument) {
  const std::pair<std::string, std::string> cases[] = {
      {"a < b && c > d", "a &lt; b &amp;&amp; c &gt; d"},
      {"</text><text>injected", "&lt;/text&gt;&lt;text&gt;injected"},
      {"\"quoted\" 'single'", "&quot;quoted&quot; &apos;single&apos;"},
      {"Купить хлеб 😀", "Купить хлеб 😀"},
      {"tab\tline\nend", "tab\tline\nend"},
      {std::string("nul\0bell\x07 esc\x1b", 15), "nulbell esc"},
      {"bad \xC3 utf8 \xED\xA0\x80 surrogate \xC0\xAF overlong", "bad  utf8  surrogate  overlong"},
      {"cut at the end \xE2\x82", "cut at the end "},
      {"\xEF\xBF\xBE nonchar", " nonchar"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(xmlEscaped(input), expected) << input;
  }
}

} // namespace
} // namespace velmo
