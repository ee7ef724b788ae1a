/*
 * Builds small documents as JSON, runs diffDocuments on a current document and another version,
 * and checks the merged document it returns. Content only in the version counts as added, content
 * only in the current document as removed. Marks sit in a run's attributes for words and in a
 * block's data for whole blocks; the helpers turn both into short strings to compare.
 */
#include "core/document/document_diff.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// Attributes are left out when empty, so that a plain paragraph built here compares equal to an
// unmarked one in the result.
Json para(std::initializer_list<std::pair<std::string, Json>> runs) {
  Json delta = Json::array();
  for (const auto& [text, attributes] : runs) {
    Json run{{"insert", text}};
    if (!attributes.empty()) run["attributes"] = attributes;
    delta.push_back(run);
  }
  return Json{{"type", "paragraph"}, {"data", Json{{"delta", delta}}}};
}

Json para(const std::string& text) {
  return para({{text, Json::object()}});
}

Json page(Json children) {
  return Json{{"document", Json{{"type", "page"}, {"children", std::move(children)}}}};
}

// The runs of a shown block as "text" or "+text" / "-text" for marked ones.
std::vector<std::string> runs(const Json& block) {
  // The block must have a delta, since reading a missing key of a const Json is not allowed. A
  // mark with a value other than kDiffAdded reads as "-".
  std::vector<std::string> out;
  for (const Json& run : block["data"]["delta"]) {
    std::string mark;
    if (run.contains("attributes") && run["attributes"].contains(kDiffMarkKey))
      mark = run["attributes"][kDiffMarkKey] == kDiffAdded ? "+" : "-";
    out.push_back(mark + run["insert"].get<std::string>());
  }
  return out;
}

std::string blockMark(const Json& block) {
  if (!block["data"].contains(kDiffMarkKey)) return "";
  return block["data"][kDiffMarkKey].get<std::string>();
}

TEST(DocumentDiff, MarksBlocksAndWordsOnlyOnOneSideAndKeepsTheRestAsItIs) {
  const Json current = page(
      Json::array({para("Title line"), para("We meet on Monday at noon"), para("Old idea"), para("Unchanged end")}));
  const Json version = page(Json::array(
      {para("Title line"), para("We meet on Friday at noon"), para("Unchanged end"), Json{{"type", "divider"}}}));
  const std::optional<DocumentDiff> diff = diffDocuments(current, version);
  ASSERT_TRUE(diff);
  const Json& shown = diff->doc["document"]["children"];
  // Four blocks on each side give five: the title, the Monday/Friday pair merged into one block,
  // the removed "Old idea", the unchanged end and the added divider.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0], para("Title line")) << "an unchanged block is shown as it is";
  EXPECT_EQ(runs(shown[1]), (std::vector<std::string>{"We meet on ", "-Monday", "+Friday", " at noon"}));
  EXPECT_EQ(blockMark(shown[2]), kDiffRemoved);
  EXPECT_EQ(runs(shown[3]), (std::vector<std::string>{"Unchanged end"}));
  // The divider was built without data, so marking it has to create the data object that holds the
  // mark.
  EXPECT_EQ(blockMark(shown[4]), kDiffAdded);
  EXPECT_EQ(diff->blocksAdded, 1);
  EXPECT_EQ(diff->blocksRemoved, 1);
  EXPECT_EQ(diff->blocksChanged, 1);
  // Words are counted in changed blocks only: Friday is added and Monday removed, while the two
  // words of the removed "Old idea" do not count.
  EXPECT_EQ(diff->wordsAdded, 1);
  EXPECT_EQ(diff->wordsRemoved, 1);
}

TEST(DocumentDiff, KeepsTheStylesOfEachSideAndMarksNestedBlocksOfARemovedOne) {
  const Json bold{{"bold", true}};
  const Json list{{"type", "bulleted_list"},
                  {"children", Json::array({para("nested")})},
                  {"data", Json{{"delta", Json::array({Json{{"insert", "item"}}})}}}};
  const Json current = page(Json::array({para({{"plain ", Json::object()}, {"bold", bold}}), list}));
  const Json version =
      page(Json::array({para({{"plain ", Json::object()}, {"bold", bold}, {" more", Json::object()}})}));
  const std::optional<DocumentDiff> diff = diffDocuments(current, version);
  ASSERT_TRUE(diff);
  const Json& shown = diff->doc["document"]["children"];
  ASSERT_EQ(shown.size(), 2u);
  // Equal to bold alone, so a run found on both sides keeps its style and gets no mark key.
  EXPECT_EQ(shown[0]["data"]["delta"][1]["attributes"], bold);
  EXPECT_EQ(runs(shown[0]), (std::vector<std::string>{"plain ", "bold", "+ more"}));
  EXPECT_EQ(blockMark(shown[1]), kDiffRemoved);
  EXPECT_EQ(blockMark(shown[1]["children"][0]), kDiffRemoved) << "its nested line is marked as well";
}

TEST(DocumentDiff, RefusesWhatIsNotADocument) {
  // Either side can cause the refusal: first an object without a document, then an array as the
  // version.
  EXPECT_FALSE(diffDocuments(Json::object(), page(Json::array())));
  EXPECT_FALSE(diffDocuments(page(Json::array()), Json::array()));
}

} // namespace
} // namespace velmo
