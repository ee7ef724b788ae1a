/*
 * Holds parseJson to the JSON library's own parser as the reference, so hardly any expected result
 * is written by hand. One list has texts that both must read into the same tree, the other has
 * texts that both must refuse with the same message. To cover a new input, add it to the list it
 * belongs to.
 */
#include "core/store/json_reader.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmo {
namespace {

// Equal values of equal kinds (an unsigned 1 is not a signed 1), members in the same order.
::testing::AssertionResult sameTree(const Json& a, const Json& b, const std::string& where = "$") {
  // Kinds are compared before values because the library's == treats numbers of different kinds as
  // equal, such as 1 and 1.0.
  if (a.type() != b.type()) {
    return ::testing::AssertionFailure() << where << ": " << a.type_name() << " vs " << b.type_name();
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << where << ": member count";
    auto other = b.begin();
    // Both iterators advance together, which the equal sizes make possible. Comparing keys pair by
    // pair is what makes member order count.
    for (auto it = a.begin(); it != a.end(); ++it, ++other) {
      if (it.key() != other.key()) return ::testing::AssertionFailure() << where << ": key " << it.key();
      // The path grows with the depth, so a difference in the third number of {"f":[...]} is
      // reported at $.f[2].
      if (auto same = sameTree(it.value(), other.value(), where + "." + it.key()); !same) return same;
    }
    return ::testing::AssertionSuccess();
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << where << ": length";
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (auto same = sameTree(a[i], b[i], where + "[" + std::to_string(i) + "]"); !same) return same;
    }
    return ::testing::AssertionSuccess();
  }
  // 0.0 == -0.0 holds for doubles, so a lost minus sign would pass the comparison below.
  if (a.is_number_float() && std::signbit(a.get<double>()) != std::signbit(b.get<double>())) {
    return ::testing::AssertionFailure() << where << ": sign of zero";
  }
  if (a != b) return ::testing::AssertionFailure() << where << ": " << a.dump() << " vs " << b.dump();
  return ::testing::AssertionSuccess();
}

TEST(JsonReader, ReadsEveryTextAsTheLibraryDoes) {
  const std::vector<std::string> texts = {
      R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a "},)"
      R"({"insert":"b","attributes":{"bold":true,"href":"https://example.com/?q=1&x=2"}}]}}]}})",
      R"({})",
      R"([])",
      R"( {"a" : [ 1 , -2 , 0 , -0 , 18446744073709551615 , -9223372036854775808 ] } )",
      "\t\r\n[true,false,null]\n",
      R"({"a":1,"b":2,"a":{"c":3}})",
      R"({"f":[0.5,-1.25e-3,1E+10,2e5,0.0,-0.0,120.5,1.7976931348623157e308,5e-324,0.1]})",
      R"(["\"\\\/\b\f\n\r\t","\u0041\u00e9\u20ac","\ud83d\ude00","\u0000"])",
      "[\"Привет, мир 👋 ß Café\"]",
      "[\"\xE0\xA0\x80\xED\x9F\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"]",
      R"("top-level string")",
      "42",
      "-7",
      R"([[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[{"deep":true}]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]])",
      std::string(300, '[') + std::string(300, ']'),
      // Numbers the library reads as doubles or beyond the range of the fast path.
      R"([18446744073709551616,-9223372036854775809,1e-400,123456789012345678901234567890])",
      "\xEF\xBB\xBF{\"bom\":1}",
      // The library's reader stops at a zero byte outside strings.
      std::string("[1]\0 x", 6),
  };
  for (const std::string& text : texts) {
    // The library gets the whole range of the string, not a C string, so texts with a zero byte in
    // them reach it at full length.
    EXPECT_TRUE(sameTree(parseJson(text), Json::parse(text.begin(), text.end()))) << text;
  }
}

TEST(JsonReader, RefusesWhatTheLibraryRefusesWithItsError) {
  const std::vector<std::string> texts = {
      "",
      " ",
      "{",
      R"({"a":1,})",
      R"([1,])",
      R"({"a" 1})",
      R"({a:1})",
      "[01]",
      "[1.]",
      "[.5]",
      "[1e]",
      "[-]",
      "[+1]",
      "[tru]",
      "[nul]",
      "{} x",
      "{}{}",
      "[\"a\nb\"]",
      R"(["\x"])",
      R"(["\u12"])",
      R"(["\ud83d"])",
      R"(["\ud83dx"])",
      R"(["\ude00"])",
      R"(["\ud83d\u0041"])",
      "[\"\xC0\x80\"]",
      "[\"\xED\xA0\x80\"]",
      "[\"\xF4\x90\x80\x80\"]",
      "[\"\xE2\x82\"]",
      "[\"\x80\"]",
      "[\"\xFF\"]",
      std::string("[\"a\0b\"]", 7),
      "[1e400]",
      "[\"unterminated",
      "\xEF\xBB{}",
  };
  // The library goes first: its message becomes the expectation. A text it accepts does not belong
  // in this list and is reported as a failure of the list itself, without trying parseJson.
  for (const std::string& text : texts) {
    std::string expected;
    try {
      const Json read = Json::parse(text.begin(), text.end());
      ADD_FAILURE() << "the library reads " << text << " as " << read.dump();
      continue;
    } catch (const Json::exception& e) {
      expected = e.what();
    }
    try {
      (void)parseJson(text);
      ADD_FAILURE() << "read " << text;
    } catch (const Json::exception& e) {
      // The whole message has to match, not just the exception type. Since expected is a
      // std::string, this compares characters and not pointers.
      EXPECT_EQ(e.what(), expected) << text;
    }
  }
}

} // namespace
} // namespace velmo
