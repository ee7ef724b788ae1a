/*
 * Checks merging from the bottom up: pairing equal elements of two sequences, merging plain text,
 * merging styled deltas and merging the fields of an object. The merges are three-way: base, mine
 * and theirs go in, and the result is either one combined value or, for text and deltas, an empty
 * optional when the two sides cannot be combined. The field merge gives a result in the shown
 * cases even on a conflict and lists the affected keys beside it. Most tests loop over a local
 * case table, so a new rule usually needs only a new row.
 */
#include "core/document/field_merge.h"
#include "core/document/sequence_diff.h"
#include "core/document/text_merge.h"

#include <gtest/gtest.h>
#include <random>

namespace velmo {
namespace {

TEST(CommonSubsequence, PairsALongestCommonSubsequenceInOrder) {
  struct Case {
    std::string a, b, common;
  };
  const std::vector<Case> cases = {
      {"", "", ""},
      {"abc", "", ""},
      {"abcabba", "cbabac", "baba"},
      {"same", "same", "same"},
      {"xaby", "ab", "ab"},
      {"kitten", "sitting", "ittn"},
  };
  for (const Case& c : cases) {
    // The function sees only two lengths and a callback on indexes, so the lambda must match its
    // first index with a and its second with b.
    const auto pairs =
        commonSubsequence(c.a.size(), c.b.size(), [&](std::size_t i, std::size_t j) { return c.a[i] == c.b[j]; });
    std::string common;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      EXPECT_EQ(c.a[pairs[k].first], c.b[pairs[k].second]);
      if (k > 0) {
        // Both indexes must rise strictly, so no element is paired twice and no two pairs cross.
        EXPECT_TRUE(pairs[k].first > pairs[k - 1].first && pairs[k].second > pairs[k - 1].second);
      }
      common += c.a[pairs[k].first];
    }
    // Only the length is compared, because the longest answer need not be unique: "abcabba" and
    // "cbabac" share "baba" but also "cbba", both four long.
    EXPECT_EQ(common.size(), c.common.size()) << c.a << " / " << c.b;
  }
}

TEST(CommonSubsequence, IsAsLongAsTheDynamicProgrammingAnswerOnRandomSequences) {
  // The fixed seed gives the same words in each run, so a failure can be repeated.
  std::mt19937 random(27);
  for (int round = 0; round < 300; ++round) {
    const auto word = [&] {
      // Lengths run from 0 to 24, which includes empty words, and three letters make repeated
      // matches frequent.
      std::string text(random() % 25, ' ');
      for (char& c : text)
        c = "abc"[random() % 3];
      return text;
    };
    const std::string a = word();
    const std::string b = word();
    // best[i][j] holds the answer for the tails starting at i and j. The extra row and column of
    // zeros stand for an empty tail.
    std::vector<std::vector<std::size_t>> best(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    // Filling from the end means the cells at i + 1 and j + 1 are ready when they are read. The
    // test before the decrement lets the unsigned counters stop at zero.
    for (std::size_t i = a.size(); i-- > 0;)
      for (std::size_t j = b.size(); j-- > 0;)
        best[i][j] = a[i] == b[j] ? best[i + 1][j + 1] + 1 : std::max(best[i + 1][j], best[i][j + 1]);
    const auto pairs =
        commonSubsequence(a.size(), b.size(), [&](std::size_t i, std::size_t j) { return a[i] == b[j]; });
    EXPECT_EQ(pairs.size(), best[0][0]) << a << " / " << b;
  }
}

TEST(CommonSubsequence, GivesUpOnTheMiddleBeyondTheEditLimit) {
  // Five characters match at each end. Turning the middle around takes 7 deletions and 7
  // insertions, far above the limit of 4, so the expected result is 10 pairs and not the 11 of a
  // full search.
  const std::string a = "head-abcdefgh-tail";
  const std::string b = "head-hgfedcba-tail"; // one character of the middle in common
  const auto pairs = commonSubsequence(
      a.size(), b.size(), [&](std::size_t i, std::size_t j) { return a[i] == b[j]; }, 4);
  EXPECT_EQ(pairs.size(), 10u) << "only the common head and tail";
}

TEST(PlainTextMerge, TakesChangesAtDifferentPlacesAndRefusesOverlaps) {
  struct Case {
    const char* name;
    std::string base, mine, theirs;
    std::optional<std::string> merged;
  };
  // The rows show that overlap is judged by words: M and T typed as separate words in "a b" both
  // survive, while "aMb" and "aTb" alter the same word and are refused. An identical change on
  // both sides is taken once.
  const std::vector<Case> cases = {
      {"only mine", "Secret plan", "Secret plan Zebra", "Secret plan", "Secret plan Zebra"},
      {"only theirs", "Secret plan", "Secret plan", "My secret plan", "My secret plan"},
      {"both, apart", "Secret plan Zebra", "A-edit Secret plan Zebra", "Secret plan Zebra B-edit",
       "A-edit Secret plan Zebra B-edit"},
      {"the same change", "abc", "abXc", "abXc", "abXc"},
      {"insertions at one place: theirs first", "a b", "a M b", "a T b", "a T M b"},
      {"a word changed on both sides is an overlap", "ab", "aMb", "aTb", std::nullopt},
      {"deletion beside an insertion", "one two three", "one three", "one two three four", "one three four"},
      {"same characters two ways", "colour", "color", "colOUr", std::nullopt},
      {"replaced two ways", "plan", "plot", "plum", std::nullopt},
      {"insertion inside a deleted stretch", "one two three", "one three", "one tw-o three", std::nullopt},
      {"non-ASCII", "Привет мир", "Привет, мир", "Привет мир!", "Привет, мир!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mergePlainText(c.base, c.mine, c.theirs), c.merged) << c.name;
  }
}

// The attributes key is left out when there are none, since a run with an empty attributes object
// would not compare equal to one without the key.
Json run(const std::string& text, Json attributes = Json::object()) {
  Json r = Json{{"insert", text}};
  if (!attributes.empty()) r["attributes"] = std::move(attributes);
  return r;
}

TEST(DeltaMerge, KeepsStylesOfBothSidesCharacterByCharacter) {
  const Json bold = Json{{"bold", true}};
  const Json italic = Json{{"italic", true}};
  struct Case {
    const char* name;
    Json base, mine, theirs;
    std::optional<Json> merged;
  };
  // Expected values also fix how runs are joined: the typed "!" ends up in the same bold run as
  // "world", not in a run of its own.
  const std::vector<Case> cases = {
      {"typed apart, styles kept", Json::array({run("Hello "), run("world", bold)}),
       Json::array({run("Hello big "), run("world", bold)}), Json::array({run("Hello "), run("world!", bold)}),
       Json::array({run("Hello big "), run("world!", bold)})},
      {"restyled on one side, typed on the other", Json::array({run("Hello world")}),
       Json::array({run("Hello "), run("world", bold)}), Json::array({run("Hi! Hello world")}),
       Json::array({run("Hi! Hello "), run("world", bold)})},
      {"two styles on the same characters combine", Json::array({run("word")}), Json::array({run("word", bold)}),
       Json::array({run("word", italic)}), Json::array({run("word", Json{{"italic", true}, {"bold", true}})})},
      {"empty base, both typed the same", Json::array(), Json::array({run("x")}), Json::array({run("x")}),
       Json::array({run("x")})},
      {"same characters two ways", Json::array({run("cat")}), Json::array({run("cut")}), Json::array({run("cot")}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mergeDelta(c.base, c.mine, c.theirs), c.merged) << c.name;
  }
}

TEST(FieldMerge, OneSideChangeWinsAndBothSidesChangeTakesTheirsAndIsNamed) {
  // Each key plays one part: title differs on all sides, due changes only in theirs, priority only
  // in mine, done changes to the same value on both, and order stays.
  const Json base = Json::parse(R"({"title":"t","due":null,"priority":"normal","done":false,"order":1})");
  const Json mine = Json::parse(R"({"title":"t2","due":null,"priority":"high","done":true,"order":1})");
  const Json theirs = Json::parse(R"({"title":"t3","due":"2025-03-09","priority":"normal","done":true,"order":1})");
  const FieldMerge merged = mergeFields(base, mine, theirs);
  EXPECT_EQ(merged.merged.dump(), R"({"title":"t3","due":"2025-03-09","priority":"high","done":true,"order":1})");
  // The key done is not listed although both sides changed it, because they agree on the new
  // value.
  EXPECT_EQ(merged.bothChanged, std::vector<std::string>{"title"});

  // A key one side removed stays removed; a key one side added is kept.
  const FieldMerge keys = mergeFields(Json{{"a", 1}, {"b", 2}}, Json{{"a", 1}}, Json{{"a", 1}, {"b", 2}, {"c", 3}});
  EXPECT_EQ(keys.merged.dump(), R"({"a":1,"c":3})");
  EXPECT_TRUE(keys.bothChanged.empty());
}

} // namespace
} // namespace velmo
