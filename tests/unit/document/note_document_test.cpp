/*
 * Pins down how stored note documents are read and written, and how a few values in them are
 * judged. A table of inputs goes through both ways of reading, from text and from a parsed value,
 * and each must give the same stored text or refuse. A second table compares the blocks made by
 * the builder functions with their exact JSON. The last tests check blob ids, whether a table is
 * complete, and how a typed link is turned into a URL.
 */
#include "core/document/block_nodes.h"
#include "core/document/link_url.h"
#include "core/document/note_document.h"
#include "unit/document/document_samples.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

struct ReadCase {
  const char* name;
  std::string input;
  std::optional<std::string> written; // nullopt = not readable
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it a failure prints the raw bytes of the case instead of its name.
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class DocumentReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DocumentReadTest, ReadsTolerantlyAndWritesTheStoredForm) {
  const auto note = NoteDocument::parse(GetParam().input);
  ASSERT_EQ(note.has_value(), GetParam().written.has_value());
  if (note) {
    EXPECT_EQ(note->toText(), *GetParam().written);
  }
  // Reading a value that is taken apart gives the same document.
  DocJson value = DocJson::parse(GetParam().input, nullptr, false);
  // Parsing without exceptions marks broken text as discarded. Such a case, like NotJson, ends
  // here, as there is no value to hand to fromJson().
  if (value.is_discarded()) return;
  const auto taken = NoteDocument::fromJson(std::move(value));
  ASSERT_EQ(taken.has_value(), GetParam().written.has_value());
  if (taken) {
    EXPECT_EQ(taken->toText(), *GetParam().written);
  }
}

// Builds from the inside out: nested(2) is a list holding a list holding a paragraph. The string
// has no spaces and uses the stored key order, because a test compares toText() with it directly.
std::string nested(int depth) {
  std::string json = R"({"type":"paragraph"})";
  for (int i = 0; i < depth; ++i)
    json = R"({"type":"bulleted_list","children":[)" + json + "]}";
  return R"({"document":)" + json + "}";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DocumentReadTest,
    ::testing::Values(
        ReadCase{"NotAnObject", "[1,2]", std::nullopt}, ReadCase{"NotJson", "{\"document\":", std::nullopt},
        ReadCase{"NoDocumentKey", "{}", std::nullopt}, ReadCase{"RootNotObject", R"({"document":5})", std::nullopt},
        ReadCase{"TypeNotString", R"({"document":{"type":1}})", std::nullopt},
        ReadCase{"ChildrenNotArray", R"({"document":{"type":"page","children":{}}})", std::nullopt},
        ReadCase{"DataNotObject", R"({"document":{"type":"page","data":[1]}})", std::nullopt},
        ReadCase{"ChildNotObject", R"({"document":{"type":"page","children":[3]}})", std::nullopt},
        ReadCase{"NullDataAndChildren", R"({"document":{"type":"page","data":null,"children":null}})",
                 R"({"document":{"type":"page"}})"},
        ReadCase{"EmptyChildrenAndDataDropped", R"({"document":{"type":"page","children":[],"data":{}}})",
                 R"({"document":{"type":"page"}})"},
        ReadCase{"NullDataEntriesDropped",
                 R"({"document":{"type":"page","children":[{"data":{"url":"u","align":null},"type":"image"}]}})",
                 R"({"document":{"type":"page","children":[{"type":"image","data":{"url":"u"}}]}})"},
        ReadCase{
            "RunsCleanedAndMerged",
            R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"retain":3},)"
            R"({"delete":1},{"insert":"a","attributes":{}},{"insert":"b"},5,{"foo":1},{"insert":{"image":"x"}},)"
            R"({"insert":"","attributes":{"bold":true}},{"insert":"c","attributes":{"bold":true,"italic":null}},)"
            R"({"insert":"d","attributes":{"bold":true}},{"insert":"e","attributes":{"italic":true,"bold":true}},)"
            R"({"insert":"f","attributes":{"bold":true,"italic":true}},{"retain":2,"attributes":{"bold":true}}]}}]}})",
            R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"ab"},)"
            R"({"insert":"cd","attributes":{"bold":true}},{"insert":"ef","attributes":{"italic":true,"bold":true}}]}}]}})"},
        ReadCase{
            "NumberFormsKept",
            R"({"document":{"type":"page","data":{"a":160.0,"b":2,"c":-0.5,"d":"x","e":true,"f":[1,{"g":null}]}}})",
            R"({"document":{"type":"page","data":{"a":160.0,"b":2,"c":-0.5,"d":"x","e":true,"f":[1,{"g":null}]}}})"},
        ReadCase{"TooDeep", nested(kMaxDocumentDepth + 5), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// TooDeep follows kMaxDocumentDepth, but 150 is fixed: lowering the limit so far that 150 lists
// around a paragraph are refused breaks this test.
TEST(DocumentReadDepth, NestingBelowTheLimitReads) {
  const auto note = NoteDocument::parse(nested(150));
  ASSERT_TRUE(note.has_value());
  EXPECT_EQ(note->toText(), nested(150));
}

struct NodeCase {
  const char* name;
  Block block;
  std::string json;
};

void PrintTo(const NodeCase& c, std::ostream* os) {
  *os << c.name;
}

class NodeBuilderTest : public ::testing::TestWithParam<NodeCase> {};

TEST_P(NodeBuilderTest, WritesTheStoredShape) {
  EXPECT_EQ(GetParam().block.toJson().dump(), GetParam().json);
}

// Levels are clamped to 1 through 6: 9 gives 6 and 0 gives 1. numberedNode() without a number
// writes no number key at all, and a divider has no data.
INSTANTIATE_TEST_SUITE_P(
    Builders, NodeBuilderTest,
    ::testing::Values(
        NodeCase{"Code", codeBlockNode(), R"({"type":"code","data":{"delta":[]}})"},
        NodeCase{"Divider", dividerNode(), R"({"type":"divider"})"},
        NodeCase{"Heading", headingNode(2), R"({"type":"heading","data":{"delta":[],"level":2}})"},
        NodeCase{"HeadingClampedHigh", headingNode(9), R"({"type":"heading","data":{"delta":[],"level":6}})"},
        NodeCase{"HeadingClampedLow", headingNode(0), R"({"type":"heading","data":{"delta":[],"level":1}})"},
        NodeCase{"Todo", todoNode(), R"({"type":"todo_list","data":{"checked":false,"delta":[]}})"},
        NodeCase{"NumberedFromShortcut", numberedNode(3), R"({"type":"numbered_list","data":{"delta":[],"number":3}})"},
        NodeCase{"NumberedFromToolbar", numberedNode(), R"({"type":"numbered_list","data":{"delta":[]}})"},
        NodeCase{"Image", blobImageNode("b1", "p.png"),
                 R"({"type":"image","data":{"url":"vn://blob/b1","align":"left","name":"p.png"}})"},
        NodeCase{"Attachment", attachmentNode("b2", "application/pdf", "a.pdf", 1536),
                 R"({"type":"attachment","data":{"blobId":"b2","name":"a.pdf","size":1536,"mime":"application/pdf"}})"},
        NodeCase{"Table", tableNode(), test::kNewTableJson}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EmptyNoteDocument, IsAPageWithOneEmptyParagraph) {
  EXPECT_EQ(emptyNoteDocument().toText(),
            R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})");
}

// Blanks around the id are trimmed, and an id of blanks alone counts as none. The prefix must
// match in case, and a value that isn't a string gives nullopt instead of an error.
TEST(BlobIdOf, AcceptsOnlyBlobUrlsWithAnId) {
  const std::vector<std::pair<DocJson, std::optional<std::string>>> cases = {
      {"vn://blob/abc", "abc"},
      {"vn://blob/  abc \t", "abc"},
      {"vn://blob/", std::nullopt},
      {"vn://blob/   ", std::nullopt},
      {"https://x/y.png", std::nullopt},
      {"VN://BLOB/abc", std::nullopt},
      {42, std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(blobIdOf(value), expected) << value.dump();
}

TEST(TableCompleteness, NeedsIntegerSizesMatchingCellsAndPositions) {
  const auto table = [](const std::string& json) { return *Block::fromJson(DocJson::parse(json)); };
  const std::string cell = R"({"type":"table/cell","data":{"colPosition":0,"rowPosition":0}})";
  EXPECT_TRUE(isCompleteTable(tableNode()));
  EXPECT_TRUE(
      isCompleteTable(table(R"({"type":"table","children":[)" + cell + R"(],"data":{"colsLen":1,"rowsLen":1}})")));
  // Two columns by one row need two cells, and there is one. The refusals after it use a size of
  // 1.0, a size as text, a missing size and a cell without a row.
  EXPECT_FALSE(
      isCompleteTable(table(R"({"type":"table","children":[)" + cell + R"(],"data":{"colsLen":2,"rowsLen":1}})")));
  EXPECT_FALSE(
      isCompleteTable(table(R"({"type":"table","children":[)" + cell + R"(],"data":{"colsLen":1.0,"rowsLen":1}})")));
  EXPECT_FALSE(
      isCompleteTable(table(R"({"type":"table","children":[)" + cell + R"(],"data":{"colsLen":"1","rowsLen":1}})")));
  EXPECT_FALSE(isCompleteTable(table(R"({"type":"table","children":[)" + cell + R"(],"data":{"rowsLen":1}})")));
  EXPECT_FALSE(isCompleteTable(table(
      R"({"type":"table","children":[{"type":"table/cell","data":{"colPosition":0}}],"data":{"colsLen":1,"rowsLen":1}})")));
}

TEST(NormalizeUrl, AllowsFourSchemesAndPrefixesTheRest) {
  const std::vector<std::pair<QString, std::optional<QString>>> cases = {
      {"  example.com  ", "https://example.com"},
      {"me@example.com", "mailto:me@example.com"},
      {"example.com/users/@me", "https://example.com/users/@me"},
      {"HTTPS://Example.com", "HTTPS://Example.com"},
      {"http://a.b", "http://a.b"},
      {"mailto:x@y.z", "mailto:x@y.z"},
      {"tel:+441234", "tel:+441234"},
      {"ftp://files.example.com", "https://ftp://files.example.com"},
      {"javascript:alert(1)", "https://javascript:alert(1)"},
      {"localhost:8080", "https://localhost:8080"},
      {"   ", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(normalizeUrl(input), expected) << input.toStdString();
}

} // namespace
} // namespace velmo
