/*
 * Pins how a stored document turns into plain text and into runs of text with attributes. The
 * plain-text cases feed literal JSON to documentPlainText, while the last test sends one delta
 * down two paths: forEachRun, which passes an attributes object on as stored, and readDelta with
 * deltaJson, which cleans it.
 */
#include "core/document/document_text.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(DocumentText, EmptyDocumentIsAPageWithOneEmptyParagraph) {
  EXPECT_EQ(emptyDocumentJson().dump(),
            R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})");
  EXPECT_EQ(documentPlainText(emptyDocumentJson()), QString());
}

// Plain text and the run reader agree on what a stored text says: only string inserts count, one line per text block,
// a parent before its children, blocks without text add nothing.
TEST(DocumentText, PlainTextReadsEveryTextBlockOnce) {
  struct Case {
    const char* name;
    const char* document;
    QString text;
  };
  const std::vector<Case> cases = {
      {"nested lists",
       R"({"document":{"type":"page","children":[{"type":"bulleted_list","children":[{"type":"bulleted_list",)"
       R"("data":{"delta":[{"insert":"child"}]}}],"data":{"delta":[{"insert":"par"},{"insert":"ent",)"
       R"("attributes":{"bold":true}}]}},{"type":"divider"},{"type":"paragraph","data":{"delta":[{"insert":"end"}]}}]}})",
       QStringLiteral("parent\nchild\nend")},
      {"entries that insert nothing",
       R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"retain":3},)"
       R"({"delete":1},7,{"insert":5},{"insert":"a","attributes":"odd"},{"insert":"b"}]}}]}})",
       QStringLiteral("ab")},
      {"a delta that is no array",
       R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":{}}}]}})", QString()},
      {"no document", R"({"doc":1})", QString()},
      {"not an object", R"([1,2])", QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last three documents hold no readable text and must give an empty string, not an
    // exception. They still have to be valid JSON, because parse throws on anything else.
    EXPECT_EQ(documentPlainText(DocJson::parse(c.document)), c.text);
  }
}

TEST(DocumentText, RunReaderPassesAttributesAsStoredAndSkipsTheRest) {
  const DocJson delta = DocJson::parse(
      R"([{"insert":"a","attributes":{"bold":true,"x":null}},{"retain":1},{"insert":""},{"insert":"b","attributes":[]}])");
  std::vector<std::pair<std::string, std::string>> seen;
  // Three of the four entries arrive: the retain is skipped, but the empty insert is still
  // reported. A missing attributes key and one holding an array both reach the callback as {}.
  forEachRun(delta,
             [&](const std::string& text, const DocJson& attributes) { seen.emplace_back(text, attributes.dump()); });
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", R"({"bold":true,"x":null})"}, {"", "{}"}, {"b", "{}"}};
  EXPECT_EQ(seen, expected);
  // The cleaned form is stricter than the walk above: the null attribute and the empty insert
  // disappear.
  EXPECT_EQ(deltaJson(readDelta(delta)).dump(), R"([{"insert":"a","attributes":{"bold":true}},{"insert":"b"}])");
}

} // namespace
} // namespace velmo
