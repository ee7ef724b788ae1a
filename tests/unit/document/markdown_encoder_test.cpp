/*
 * Pins the exact Markdown that docToMarkdown writes for stored blocks, along with attachment names
 * and links. Helper functions assemble block JSON as text, page wraps it into a document, and a
 * table of cases compares the result character by character, line feeds included. Two lookups can
 * be passed in: the first supplies a stored name for a blob, the second the file name its copy
 * received.
 */
#include "core/document/markdown_encoder.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// children is pasted between the brackets of a JSON array, so callers join several blocks with
// commas themselves. A mistake in the text makes parse throw before the encoder runs.
DocJson page(const std::string& children) {
  return DocJson::parse(R"({"document":{"type":"page","children":[)" + children + "]}}");
}

// text is inserted without escaping, so a quote or backslash in it would be read as JSON syntax.
// An empty text still gives one insert entry, not an empty delta.
std::string para(const std::string& text) {
  return R"({"type":"paragraph","data":{"delta":[{"insert":")" + text + R"("}]}})";
}
// The children key is left out when there are none. Deeper levels come from nesting the calls:
// bullet("x", bullet("y")) puts y inside the children of x.
std::string bullet(const std::string& text, const std::string& children = "") {
  return R"({"type":"bulleted_list",)" + (children.empty() ? "" : R"("children":[)" + children + "],") +
         R"("data":{"delta":[{"insert":")" + text + R"("}]}})";
}
std::string run(const std::string& text, const std::string& attributes) {
  return R"({"type":"paragraph","data":{"delta":[{"insert":")" + text + R"(","attributes":)" + attributes + "}]}}";
}
// Column comes before row, and the tables below list their cells column by column. In
// FilledTableFollowed the second cell, (0, 1, "c"), therefore starts the second row of the output.
std::string cell(int col, int row, const std::string& text) {
  return R"({"type":"table/cell","children":[)" + para(text) + R"(],"data":{"colPosition":)" + std::to_string(col) +
         R"(,"rowPosition":)" + std::to_string(row) + "}}";
}

// name becomes part of the test's name, so it has to be unique within the suite and hold only
// letters, digits and underscores.
struct MarkdownCase {
  const char* name;
  std::string children;
  std::string markdown;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const MarkdownCase& c, std::ostream* os) {
  *os << c.name;
}

class DocToMarkdownTest : public ::testing::TestWithParam<MarkdownCase> {};

// Plays the part of the store: one id has a name, any other gives nullopt. An unnamed attachment
// then falls back to its blob id, as b3 does below.
std::optional<std::string> storedName(const std::string& blobId) {
  if (blobId == "known") return std::string("from store.txt");
  return std::nullopt;
}

TEST_P(DocToMarkdownTest, EncodesBlocks) {
  EXPECT_EQ(docToMarkdown(page(GetParam().children), storedName), GetParam().markdown);
}

// Siblings are separated by a blank line, so two bullets give "* x\n\n* y\n", while children
// follow their parent directly with one more tab. A heading or table at the very end gets no final
// line feed. An unknown type still takes its place as an empty piece: a, callout, b gives
// "a\n\n\nb\n". For a table, colsLen and rowsLen set the grid and the cell positions fill it, so
// with 1 column and 2 rows a missing cell is written as a space; without the sizes nothing is
// written at all.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DocToMarkdownTest,
    ::testing::Values(
        MarkdownCase{"HeadingThenParagraph",
                     R"({"type":"heading","data":{"delta":[{"insert":"A"}],"level":1}},)" + para("b"), "# A\n\nb\n"},
        MarkdownCase{"HeadingLastHasNoLineBreak", R"({"type":"heading","data":{"delta":[{"insert":"A"}],"level":3}})",
                     "### A"},
        MarkdownCase{"HeadingWithoutLevel", R"({"type":"heading","data":{"delta":[{"insert":"A"}]}},)" + para("b"),
                     "# A\n\nb\n"},
        MarkdownCase{"TwoBullets", bullet("x") + "," + bullet("y"), "* x\n\n* y\n"},
        MarkdownCase{"NestedBullet", bullet("x", bullet("y")), "* x\n\t* y\n"},
        MarkdownCase{"NestedThreeDeep", bullet("a", bullet("b", bullet("c") + "," + bullet("d"))),
                     "* a\n\t* b\n\t\t* c\n\n\t\t* d\n"},
        MarkdownCase{"NumberedItems",
                     R"({"type":"numbered_list","data":{"delta":[{"insert":"a"}],"number":3}},)"
                     R"({"type":"numbered_list","data":{"delta":[{"insert":"b"}]}})",
                     "3. a\n\n1. b\n"},
        MarkdownCase{"TodoItems",
                     R"({"type":"todo_list","data":{"checked":true,"delta":[{"insert":"a"}]}},)"
                     R"({"type":"todo_list","data":{"checked":false,"delta":[{"insert":"b"}]}})",
                     "- [x] a\n\n- [ ] b\n"},
        MarkdownCase{"QuoteAndDivider", R"({"type":"quote","data":{"delta":[{"insert":"q"}]}},{"type":"divider"})",
                     "> q\n\n---\n"},
        MarkdownCase{"CodeBlockPlainText",
                     R"({"type":"code","data":{"delta":[{"insert":"fn "},{"insert":"main","attributes":{"bold":true}},)"
                     R"({"insert":"\n}"}],"language":"rust"}})",
                     "```rust\nfn main\n}\n```\n"},
        MarkdownCase{"EmptyCodeBlock", R"({"type":"code","data":{"delta":[]}})", "```\n\n```\n"},
        MarkdownCase{"BoldItalicLink", run("t", R"({"bold":true,"italic":true,"href":"https://a.b"})"),
                     "***[t](https://a.b)***\n"},
        MarkdownCase{"AllInlineMarkers",
                     run("x", R"({"italic":true,"strikethrough":true,"underline":true,"code":true,"href":"u"})"),
                     "_~~<u>`[x](https://u)`</u>~~_\n"},
        // Link targets are written as the editor would open them: only web, mail and phone addresses.
        MarkdownCase{"MailAndPhoneLinksStay",
                     run("m", R"({"href":"MAILTO:a@b.c"})") + "," + run("t", R"({"href":"tel:+15551234"})"),
                     "[m](mailto:a@b.c)\n\n[t](tel:+15551234)\n"},
        MarkdownCase{"BareMailAddressGetsMailto", run("m", R"({"href":"a@b.c"})"), "[m](mailto:a@b.c)\n"},
        MarkdownCase{"JavascriptLinkIsDropped", run("x", R"j({"bold":true,"href":"javascript:alert(1)"})j"), "**x**\n"},
        MarkdownCase{"FileLinkBecomesAWebAddress", run("x", R"({"href":"file:///etc/passwd"})"),
                     "[x](https://file///etc/passwd)\n"},
        MarkdownCase{"TargetCannotEndTheLinkEarly", run("x", R"({"href":"https://a.b/x) [y](javascript:z"})"),
                     "[x](https://a.b/x%29%20[y]%28javascript:z)\n"},
        MarkdownCase{"LineBreakInTargetIsEncoded", run("x", R"({"href":"https://a.b/p\nq <r>"})"),
                     "[x](https://a.b/p%0Aq%20%3Cr%3E)\n"},
        MarkdownCase{"NonTextTargetIsNoLink", run("x", R"({"href":5})"), "x\n"},
        MarkdownCase{"ScriptImageIsDropped", R"j({"type":"image","data":{"url":"javascript:alert(1)"}})j", "![]()\n"},
        MarkdownCase{"WebImageTargetIsEncoded", R"({"type":"image","data":{"url":"https://x.y/a (1).png"}})",
                     "![](https://x.y/a%20%281%29.png)\n"},
        MarkdownCase{"BoldOnly", run("x", R"({"bold":true})"), "**x**\n"},
        MarkdownCase{"FalseStylesArePlain", run("x", R"({"bold":false,"italic":false})"), "x\n"},
        MarkdownCase{"NoEscaping", para("a*b_c [d]"), "a*b_c [d]\n"},
        MarkdownCase{"NewTable",
                     R"({"type":"table","children":[)" + cell(0, 0, "") + "," + cell(0, 1, "") + "," + cell(1, 0, "") +
                         "," + cell(1, 1, "") + R"(],"data":{"colsLen":2,"rowsLen":2}})",
                     "| | |\n|-|-|\n| | |"},
        MarkdownCase{"FilledTableFollowed",
                     R"({"type":"table","children":[)" + cell(0, 0, "a") + "," + cell(0, 1, "c") + "," +
                         cell(1, 0, "b") + "," + cell(1, 1, "") + "," + cell(2, 0, "e") + "," + cell(2, 1, "f") +
                         R"(],"data":{"colsLen":3,"rowsLen":2}},)" + para("z"),
                     "|a|b|e|\n|-|-|-|\n|c| |f|\n\nz\n"},
        MarkdownCase{"TableMissingCell",
                     R"({"type":"table","children":[)" + cell(0, 0, "a") + R"(],"data":{"colsLen":1,"rowsLen":2}})",
                     "|a|\n|-|\n| |"},
        MarkdownCase{"TableWithoutSizes", R"({"type":"table","children":[)" + cell(0, 0, "a") + "]}", ""},
        MarkdownCase{"BlobImage",
                     R"({"type":"image","data":{"url":"vn://blob/b1","align":"left","name":"my photo (1).png"}})",
                     "![my photo (1).png](attachments/my%20photo%20%281%29.png)\n"},
        MarkdownCase{"BlobImageNamedByStore", R"({"type":"image","data":{"url":"vn://blob/known"}})",
                     "![from store.txt](attachments/from%20store.txt)\n"},
        MarkdownCase{"WebImage", R"({"type":"image","data":{"url":"https://x.y/p.png"}})", "![](https://x.y/p.png)\n"},
        MarkdownCase{"ImageWithoutUrl", R"({"type":"image"})", "![]()\n"},
        MarkdownCase{"Attachment",
                     R"({"type":"attachment","data":{"blobId":"b2","name":"a b.pdf","size":3,"mime":"x"}})",
                     "[a b.pdf](attachments/a%20b.pdf)\n"},
        MarkdownCase{
            "AttachmentNamedByStoreOrId",
            R"({"type":"attachment","data":{"blobId":"known","name":""}},{"type":"attachment","data":{"blobId":"b3"}})",
            "[from store.txt](attachments/from%20store.txt)\n\n[b3](attachments/b3)\n"},
        MarkdownCase{"UnknownTypeGivesNothing",
                     para("a") + R"(,{"type":"callout","data":{"delta":[{"insert":"c"}]}},)" + para("b"), "a\n\n\nb\n"},
        MarkdownCase{"ParagraphChildrenIndented",
                     R"({"type":"paragraph","children":[)" + para("kid") + R"(],"data":{"delta":[{"insert":"p"}]}})",
                     "p\n\tkid\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The name a copy received replaces only the link target; the label keeps the name from the block.
// Both b1 blocks therefore point to the same file, while b2, for which the lookup gives nullopt,
// uses its own name as target.
TEST(DocToMarkdown, AttachmentLinksNameTheFilesTheCopiesGot) {
  const BlobNameLookup copiedAs = [](const std::string& blobId) -> std::optional<std::string> {
    if (blobId == "b1") return std::string("my photo (2).png");
    return std::nullopt;
  };
  EXPECT_EQ(docToMarkdown(page(R"({"type":"image","data":{"url":"vn://blob/b1","name":"my photo.png"}},)"
                               R"({"type":"attachment","data":{"blobId":"b1","name":"my photo.png"}},)"
                               R"({"type":"attachment","data":{"blobId":"b2","name":"b.pdf"}})"),
                          {}, copiedAs),
            "![my photo.png](attachments/my%20photo%20%282%29.png)\n\n"
            "[my photo.png](attachments/my%20photo%20%282%29.png)\n\n[b.pdf](attachments/b.pdf)\n");
}

// Broken structure is an error, unlike an unknown block type, which merely gives no text. One
// child that is not an object fails the whole document instead of being skipped.
TEST(DocToMarkdown, UnreadableDocumentThrows) {
  EXPECT_THROW(docToMarkdown(DocJson::parse("[1]")), DocumentFormatError);
  EXPECT_THROW(docToMarkdown(DocJson::parse(R"({"document":{"type":"page","children":[7]}})")), DocumentFormatError);
}

// i1 occurs twice and yields one entry, which takes the later name, renamed.png. The web image is
// no attachment and is passed over, and known has no name of its own, so storedName supplies it.
// The numeric blobId ends the walk: what was collected before it is kept, but the well-formed
// block after it is not reached.
TEST(NoteAttachments, CollectsInDocumentOrderAndStopsAtABadBlobId) {
  const auto doc =
      page(R"({"type":"image","data":{"url":"vn://blob/i1","name":"first.png"}},)"
           R"({"type":"bulleted_list","children":[{"type":"attachment","data":{"blobId":"a1","name":"x.pdf"}}],)"
           R"("data":{"delta":[]}},{"type":"image","data":{"url":"https://web/p.png"}},)"
           R"({"type":"image","data":{"url":"vn://blob/i1","name":"renamed.png"}},)"
           R"({"type":"attachment","data":{"blobId":"known"}},)"
           R"({"type":"attachment","data":{"blobId":5}},)"
           R"({"type":"attachment","data":{"blobId":"never","name":"n"}})");
  const AttachmentMap expected = {{"i1", "renamed.png"}, {"a1", "x.pdf"}, {"known", "from store.txt"}};
  EXPECT_EQ(noteAttachments(doc, storedName), expected);
  EXPECT_TRUE(noteAttachments(DocJson::parse("{}")).empty());
}

// A space ends a plain Markdown link target, and an unbalanced parenthesis can close the link
// early, so these are encoded. The percent sign stays as it is, which means that decoding the
// result as a URL need not give the file name back.
TEST(AttachmentLink, EncodesOnlySpacesAndParentheses) {
  EXPECT_EQ(attachmentLink("my photo (1).png"), "attachments/my%20photo%20%281%29.png");
  EXPECT_EQ(attachmentLink("a%b#c[d].png"), "attachments/a%b#c[d].png");
}

} // namespace
} // namespace velmo
