// Markdown notes and their front matter as the import reads them.

#include "core/import/front_matter.h"
#include "core/import/markdown_note_reader.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// Parses short Markdown texts against a made-up folder and compares the blocks, files, skips,
// titles and tags that come out. The parameterised suites pair a struct of input and expected
// values with one test body, so a new rule is usually one more case in a list. read() supplies the
// link lookup and the fallback title to the note tests, while the tag tests call readFrontMatter
// directly. Blocks are compared as compact JSON, one per line with a newline after the last, so
// the expected text has to match to the character.
std::string childrenText(const NoteDocument& doc) {
  std::string out;
  for (const Block& block : doc.root.children)
    out += compactText(block.toJson()) + "\n";
  return out;
}

// A folder holding one picture and one other note; every other link is broken.
LinkedFile fakeFolder(const QString& path) {
  // The name is matched with a real space although the notes write a%20b.png, so the reader has to
  // decode a link before looking it up.
  if (path == QLatin1String("pics/a b.png")) return {LinkedFile::Kind::file, QStringLiteral("/root/pics/a b.png"), 5};
  // Only a size is reported, 31,457,280 bytes, so the reader has to apply its limit to this
  // number.
  if (path == QLatin1String("big.png")) return {LinkedFile::Kind::file, QStringLiteral("/root/big.png"), 30 << 20};
  if (path == QLatin1String("doc.pdf")) return {LinkedFile::Kind::file, QStringLiteral("/root/doc.pdf"), 7};
  // Any path that starts by climbing out of the folder counts as outside, whether or not something
  // is there.
  if (path.startsWith(QLatin1String(".."))) return {LinkedFile::Kind::outside, {}, 0};
  // A default LinkedFile stands for a broken link. "Other note.md" has no entry above either, yet
  // its link is expected to stay.
  return {};
}

MarkdownNote read(std::string_view text) {
  // "file title" takes the place of the file name, so a test that sees it knows that the text
  // itself gave no title.
  return readMarkdownNote(text, QStringLiteral("file title"), fakeFolder);
}

struct BlockCase {
  const char* markdown;
  const char* blocks; // the compact JSON of each top-level block, one per line
};

class MarkdownBlocks : public testing::TestWithParam<BlockCase> {};

TEST_P(MarkdownBlocks, ReadAsTheEditorsBlocks) {
  // The Markdown is added to the failure message, since the generated test names do not show which
  // case it was.
  EXPECT_EQ(childrenText(read(GetParam().markdown).note.doc), GetParam().blocks) << GetParam().markdown;
}

// A line break inside a paragraph becomes a space. A list that starts at 3 keeps its number, while
// one that starts at 1 stores none. Table cells are listed column by column, so "c" from the
// second row comes before "b" from the header. A picture used twice points to import-file-0 both
// times, and without alt text it takes its file name. The javascript: picture gives no block at
// all, and empty input still gives one empty paragraph, so a note has a block to type in.
INSTANTIATE_TEST_SUITE_P(
    Constructs, MarkdownBlocks,
    testing::Values(
        BlockCase{"a **b** _i_ ~~s~~ <u>u</u> `c` [l](https://e.com/x)\nnext line",
                  R"({"type":"paragraph","data":{"delta":[{"insert":"a "},{"insert":"b","attributes":{"bold":true}},)"
                  R"({"insert":" "},{"insert":"i","attributes":{"italic":true}},{"insert":" "},)"
                  R"({"insert":"s","attributes":{"strikethrough":true}},{"insert":" "},)"
                  R"({"insert":"u","attributes":{"underline":true}},{"insert":" "},)"
                  R"({"insert":"c","attributes":{"code":true}},{"insert":" "},)"
                  R"({"insert":"l","attributes":{"href":"https://e.com/x"}},{"insert":" next line"}]}})"
                  "\n"},
        BlockCase{"***both***", R"({"type":"paragraph","data":{"delta":[{"insert":"both","attributes":)"
                                R"({"bold":true,"italic":true}}]}})"
                                "\n"},
        BlockCase{
            "- [ ] a\n- [x] b\n\t- [ ] c\n",
            R"({"type":"todo_list","data":{"checked":false,"delta":[{"insert":"a"}]}})"
            "\n"
            R"({"type":"todo_list","children":[{"type":"todo_list","data":{"checked":false,"delta":[{"insert":"c"}]}}],)"
            R"("data":{"checked":true,"delta":[{"insert":"b"}]}})"
            "\n"},
        BlockCase{"3. x\n\n1. y\n\n* z\n", R"({"type":"numbered_list","data":{"delta":[{"insert":"x"}],"number":3}})"
                                           "\n"
                                           R"({"type":"numbered_list","data":{"delta":[{"insert":"y"}]}})"
                                           "\n"
                                           R"({"type":"bulleted_list","data":{"delta":[{"insert":"z"}]}})"
                                           "\n"},
        BlockCase{"## H\n\n> q\n\n---\n\n```py\nx\n\ny\n```\n",
                  R"({"type":"heading","data":{"delta":[{"insert":"H"}],"level":2}})"
                  "\n"
                  R"({"type":"quote","data":{"delta":[{"insert":"q"}]}})"
                  "\n"
                  R"({"type":"divider"})"
                  "\n"
                  R"({"type":"code","data":{"delta":[{"insert":"x\n\ny"}],"language":"py"}})"
                  "\n"},
        BlockCase{
            "|a|b|\n|-|-|\n|**c**| |\n",
            R"({"type":"table","children":[)"
            R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}}],"data":{"colPosition":0,"rowPosition":0}},)"
            R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"c","attributes":{"bold":true}}]}}],"data":{"colPosition":0,"rowPosition":1}},)"
            R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[{"insert":"b"}]}}],"data":{"colPosition":1,"rowPosition":0}},)"
            R"({"type":"table/cell","children":[{"type":"paragraph","data":{"delta":[]}}],"data":{"colPosition":1,"rowPosition":1}}],)"
            R"("data":{"colsLen":2,"rowsLen":2,"colDefaultWidth":160.0,"rowDefaultHeight":40.0,"colMinimumWidth":40.0}})"
            "\n"},
        // Pictures and files become blocks of their own; inline ones follow their paragraph.
        BlockCase{"![shown](pics/a%20b.png)\n\nsee [doc.pdf](doc.pdf) now ![](pics/a%20b.png)\n\n"
                  "![](https://e.com/c.png)\n\n![](javascript:alert)\n",
                  R"({"type":"image","data":{"url":"vn://blob/import-file-0","align":"left","name":"shown"}})"
                  "\n"
                  R"({"type":"paragraph","data":{"delta":[{"insert":"see doc.pdf now"}]}})"
                  "\n"
                  R"({"type":"attachment","data":{"blobId":"import-file-1","name":"doc.pdf","size":7,"mime":""}})"
                  "\n"
                  R"({"type":"image","data":{"url":"vn://blob/import-file-0","align":"left","name":"a b.png"}})"
                  "\n"
                  R"({"type":"image","data":{"url":"https://e.com/c.png","align":"left"}})"
                  "\n"},
        // Links to other notes stay links as written; broken ones leave their words.
        BlockCase{"[next](Other%20note.md) [gone](gone.pdf)",
                  R"({"type":"paragraph","data":{"delta":[{"insert":"next","attributes":{"href":"Other%20note.md"}},)"
                  R"({"insert":" gone"}]}})"
                  "\n"},
        BlockCase{"", R"({"type":"paragraph","data":{"delta":[]}})"
                      "\n"}));

TEST(MarkdownNote, FilesAreListedOnceAndWhatCannotBeTakenIsSkipped) {
  // Five links with four different targets: the repeated picture makes one file entry, and the
  // other three become skips in the order they appear in the text.
  const MarkdownNote note = read("![](pics/a%20b.png) ![](pics/a%20b.png) ![](big.png) ![](missing.png) ![](../x.png)");
  ASSERT_EQ(note.note.files.size(), 1u);
  EXPECT_EQ(note.note.files[0].path, QStringLiteral("/root/pics/a b.png"));
  ASSERT_EQ(note.skips.size(), 3u);
  EXPECT_EQ(note.skips[0].item, QStringLiteral("big.png"));
  EXPECT_EQ(note.skips[0].reason, SkipReason::tooLarge);
  EXPECT_EQ(note.skips[1].reason, SkipReason::missing);
  EXPECT_EQ(note.skips[2].reason, SkipReason::outside);
}

// One rule for finding the title, together with its effect on the body.
struct TitleCase {
  const char* markdown;
  const char* title;
  // Counts top-level blocks and so shows whether the opening heading was taken out of the body or
  // left in.
  std::size_t blocksLeft;
};

class MarkdownTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(MarkdownTitle, ComesFromFrontMatterThenTheOpeningHeadingThenTheFileName) {
  const MarkdownNote note = read(GetParam().markdown);
  EXPECT_EQ(note.note.title, QString::fromUtf8(GetParam().title));
  EXPECT_EQ(note.note.doc.root.children.size(), GetParam().blocksLeft);
}

// An opening level 1 heading becomes the title, without its backslashes, and leaves the body. A
// title in the front matter wins: "# Other" then stays as a block, while "# Same" only repeats the
// title and is dropped. A level 1 heading after other text and an opening level 2 heading both
// stay, and the file name is used. An empty "#" gives no title but is still removed, which leaves
// one block.
INSTANTIATE_TEST_SUITE_P(Rules, MarkdownTitle,
                         testing::Values(TitleCase{"# Plan \\*draft\\* \\[1\\]\n\ntext", "Plan *draft* [1]", 1},
                                         TitleCase{"---\ntitle: 'It''s'\n---\n# Other\n\ntext", "It's", 2},
                                         TitleCase{"---\ntitle: Same\n---\n# Same\n\ntext", "Same", 1},
                                         TitleCase{"text\n\n# Later", "file title", 2},
                                         TitleCase{"## Second level\n", "file title", 1},
                                         TitleCase{"#\n\ntext", "file title", 1}));

struct TagCase {
  const char* text;
  QStringList tags;
  // What follows the closing line of the front matter, or the whole text when there is no front
  // matter.
  const char* body;
};

class FrontMatterTags : public testing::TestWithParam<TagCase> {};

TEST_P(FrontMatterTags, AreReadInEveryFormTheyAreWritten) {
  const FrontMatter matter = readFrontMatter(GetParam().text);
  EXPECT_EQ(matter.tags, GetParam().tags);
  EXPECT_EQ(matter.body, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FrontMatterTags,
    testing::Values(
        TagCase{"---\ntags: [\"work\", \"plans 2027\"]\n---\nbody", {"work", "plans 2027"}, "body"},
        TagCase{
            "\xEF\xBB\xBF---\r\ntags: [a, 'b, c', \"d \\\"q\\\"\"]\r\n---\r\nbody", {"a", "b, c", "d \"q\""}, "body"},
        TagCase{"---\ntitle: x\ntags:\n  - one\n  - \"two\"\n- three\nother: 1\n---\n", {"one", "two", "three"}, ""},
        TagCase{"---\ntags: solo # a comment\n---\nb", {"solo"}, "b"},
        TagCase{"---\ntags: [\"a\\u00e9\\\\b\"]\n---\n", {"a\u00e9\\b"}, ""},
        TagCase{"---\ntags: [Work, work, \" \"]\n---\n", {"Work"}, ""},
        TagCase{"---\ntags: [a]\nno closing line", {}, "---\ntags: [a]\nno closing line"},
        TagCase{"text\n---\ntags: [a]\n---\n", {}, "text\n---\ntags: [a]\n---\n"}));

} // namespace
} // namespace velmo
