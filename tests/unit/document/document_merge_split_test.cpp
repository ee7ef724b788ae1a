/*
 * Checks that splitting a text with the help of an already split similar one is only a shortcut:
 * the outcome must equal that of splitting the text alone. Each case edits one base page of five
 * blocks in a different place, splits it both ways and compares blocks, hashes, units and frame,
 * or that both ways refuse it.
 */
#include "core/document/document_merge_split.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace velmo {
namespace {

// The text goes into the JSON unescaped, so it must hold no quotes or backslashes.
std::string para(const std::string& text) {
  return R"({"type":"paragraph","data":{"delta":[{"insert":")" + text + R"("}]}})";
}

// pageData is pasted as it is behind the children array, so it has to begin with its own comma.
std::string page(const std::vector<std::string>& blocks, const std::string& pageData = "") {
  std::string children;
  for (const std::string& block : blocks)
    children += (children.empty() ? "" : ",") + block;
  return R"({"document":{"type":"page","children":[)" + children + "]" + pageData + "}}";
}

std::vector<std::string> texts(const SplitDocument& split) {
  // Copies the spans into strings, so the comparison is by content and not by where each block
  // lies.
  return {split.blocks.begin(), split.blocks.end()};
}

// A text split against a similar one reads as the same blocks as when read whole, wherever the two differ.
TEST(SplitDocumentTest, SplittingAgainstASimilarTextGivesWhatReadingItWholeGives) {
  const std::string nested = R"({"type":"bulleted_list","data":{"delta":[]},"children":[)" + para("in") + "]}";
  const std::vector<std::string> blocks = {para("a"), para("b"), nested, para("c"), para("d")};
  const std::string like = page(blocks);
  struct Case {
    const char* name;
    std::string text;
  };
  // The repeated neighbour is the tricky one: against a, b, nested, c, d the text a, b, b, nested,
  // c, d matches two blocks from the front and four from the back, six in all where the base has
  // five, so one b could be claimed twice. Changing c to x keeps every length and offset, so only
  // the content tells the texts apart.
  const std::vector<Case> cases = {
      {"the same text", like},
      {"the first block changed", page({para("A"), para("b"), nested, para("c"), para("d")})},
      {"a middle block changed to the same length", page({para("a"), para("b"), nested, para("x"), para("d")})},
      {"the last block changed", page({para("a"), para("b"), nested, para("c"), para("dd")})},
      {"a nested item changed", page({para("a"), para("b"),
                                      R"({"type":"bulleted_list","data":{"delta":[]},)"
                                      R"("children":[)" +
                                          para("out") + "]}",
                                      para("c"), para("d")})},
      {"a block put first", page({para("new"), para("a"), para("b"), nested, para("c"), para("d")})},
      {"a block put last", page({para("a"), para("b"), nested, para("c"), para("d"), para("new")})},
      {"a block taken out", page({para("a"), nested, para("c"), para("d")})},
      {"a block repeating its neighbour put in", page({para("a"), para("b"), para("b"), nested, para("c"), para("d")})},
      {"every block taken out", page({})},
      {"the page's own data after the blocks changed", page(blocks, R"(,"data":{"x":1})")},
      {"a text that does not read in the middle", page({para("a"), R"({"data":{}})", para("c"), para("d")})},
      {"a text that does not read at the end", like + "x"},
  };
  const std::optional<SplitDocument> likeSplit = SplitDocument::of(like);
  ASSERT_TRUE(likeSplit);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SplitDocument> whole = SplitDocument::of(c.text);
    const std::optional<SplitDocument> against = SplitDocument::of(c.text, *likeSplit);
    // Both ways must agree on whether the text reads at all; if neither reads it, there is nothing
    // more to compare.
    ASSERT_EQ(against.has_value(), whole.has_value());
    if (!whole) continue;
    EXPECT_EQ(texts(*against), texts(*whole));
    EXPECT_EQ(against->hashes, whole->hashes);
    EXPECT_EQ(against->units, whole->units);
    EXPECT_EQ(against->frame(), whole->frame());
    // Equal content would not reveal a block that still points into the base text, so the
    // addresses are checked against the bounds of c.text.
    for (std::string_view block : against->blocks)
      EXPECT_TRUE(block.data() >= c.text.data() && block.data() + block.size() <= c.text.data() + c.text.size())
          << "a block is not a span of the text split";
  }
}

} // namespace
} // namespace velmo
