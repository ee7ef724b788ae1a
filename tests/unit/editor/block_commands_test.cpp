/*
 * Runs the editor's block commands on small stored documents and checks what each leaves behind.
 * One parameterised test loads the JSON of a case into a QTextDocument, places the caret or
 * selection, calls the command and compares the return value, the document read back as JSON and
 * the caret. Where the document changed, a single undo must bring the old JSON back. The table of
 * cases at the end holds the rules, and the small wrappers above it give commands with different
 * signatures one common shape.
 */
#include "core/document/block_nodes.h"
#include "features/editor/editing/block_commands.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/text_document_reader.h"
#include "features/editor/qtext/text_document_writer.h"
#include "unit/document/document_samples.h"
#include "unit/editor/test_support.h"

#include <QTextBlock>
#include <QTextDocument>
#include <functional>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// These pieces are compared as plain text with what the reader writes, so key order and the
// absence of spaces matter in them.
std::string page(const std::string& children) {
  return R"({"document":{"type":"page","children":[)" + children + "]}}";
}

const std::string kEmptyPara = R"({"type":"paragraph","data":{"delta":[]}})";
// The text goes into the JSON unescaped, so it must hold no quotes, backslashes or control
// characters.
std::string para(const std::string& text) {
  return R"({"type":"paragraph","data":{"delta":[{"insert":")" + text + R"("}]}})";
}
const std::string kDivider = R"({"type":"divider"})";
const std::string& kNewTable = test::kNewTableJson;

// Blocks that stand for stored blocks (Qt's filler blocks around tables left out), in document order.
std::vector<QTextBlock> storedBlocks(const QTextDocument& document) {
  // Table cells count as well: a new two-by-two table at the top takes entries 0 to 3, and the
  // paragraph after it is 4.
  std::vector<QTextBlock> blocks;
  for (QTextBlock block = document.firstBlock(); block.isValid(); block = block.next()) {
    if (!isFillerBlock(block)) blocks.push_back(block);
  }
  return blocks;
}

// The block number is an index into storedBlocks(), not QTextBlock::blockNumber(), which would
// also count the fillers around tables.
struct Place {
  int block;
  int offset;
};

// The rows of the table below are filled by position, so reordering these fields changes the
// meaning of the rows.
struct CommandCase {
  std::string name;
  std::string before;
  Place caret;
  // Place{0, 0} with the caret at {0, 2} selects both letters of "ab".
  std::optional<Place> anchor; // selection start when set
  std::function<bool(QTextCursor&)> command;
  bool handled;
  std::string after; // equals `before` when not handled
  Place caretAfter;  // stored block index and offset
};

// Googletest finds this by the argument type; without it a failing case would be printed as raw
// bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class BlockCommandTest : public ::testing::TestWithParam<CommandCase> {
protected:
  void SetUp() override { test::ensureGuiApp(); }
};

TEST_P(BlockCommandTest, ChangesDocumentAndCaretInOneUndoStep) {
  const CommandCase& c = GetParam();
  QTextDocument document;
  toTextDocument(*NoteDocument::parse(c.before), document);
  const auto blocks = storedBlocks(document);
  QTextCursor cursor(&document);
  const Place start = c.anchor.value_or(c.caret);
  // The first call sets both ends of the selection; the second moves only the caret when
  // KeepAnchor is given, which leaves the anchor at the start.
  cursor.setPosition(blocks.at(start.block).position() + start.offset);
  cursor.setPosition(blocks.at(c.caret.block).position() + c.caret.offset,
                     c.anchor ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);

  EXPECT_EQ(c.command(cursor), c.handled);
  EXPECT_EQ(fromTextDocument(document).toText(), c.after);
  // The blocks are collected again because the command may have added or removed some. A caret
  // that ended in a filler block is not in the list, so its index comes out as the list's size and
  // the check below fails.
  const auto afterBlocks = storedBlocks(document);
  const auto caretBlock = std::find(afterBlocks.begin(), afterBlocks.end(), cursor.block());
  EXPECT_EQ(caretBlock - afterBlocks.begin(), c.caretAfter.block);
  EXPECT_EQ(cursor.positionInBlock(), c.caretAfter.offset);

  // Rows that change nothing are left out, since an undo there would say nothing about the
  // command. A command that makes its change in two separate undo steps comes back only halfway
  // here and fails.
  if (c.after != c.before) {
    document.undo();
    EXPECT_EQ(fromTextDocument(document).toText(), c.before) << "one undo step restores the document";
  }
}

bool slash(QTextCursor& cursor, Block block) {
  return insertAfterSelection(cursor, std::move(block));
}
// The constant true only gives the call the shape a case needs, so for these rows the document and
// the caret are the real checks.
bool insertNode(QTextCursor& cursor, const Block& block) {
  insertBlockNode(cursor, block);
  return true;
}
bool toggle(QTextCursor& cursor, const std::string& type, const DocJson& data = DocJson::object()) {
  toggleBlockType(cursor, type, data);
  return true;
}

// The slash rows fix the place of the new block: an empty paragraph is replaced, a block with text
// gets the new one below it, and a selection that is not collapsed is refused.
const auto kH2 = [](QTextCursor& c) { return slash(c, headingNode(2)); };
// Behind a list item the paragraph goes after the whole subtree: the item is block 0 and its child
// block 1, so the caret ends in block 2.
const auto kText = [](QTextCursor& c) { return slash(c, paragraphNode()); };
// The new to-do takes textDirection over from the block above, so right-to-left writing goes on.
const auto kTodo = [](QTextCursor& c) { return slash(c, todoNode()); };
// The caret ends in an empty paragraph behind the divider: after "a" the divider becomes block 1
// and the caret goes to 2. Started from a table cell, the divider goes below the whole table, as
// block 4 behind cells 0 to 3, with the caret in 5.
const auto kDividerNode = [](QTextCursor& c) { return insertNode(c, dividerNode()); };
// The caret goes behind the table and not into a cell: below "a" the cells are blocks 1 to 4,
// hence the expected 5.
const auto kTableNode = [](QTextCursor& c) { return insertNode(c, tableNode()); };
// An empty heading is not replaced, unlike an empty paragraph: it stays block 0, the code is 1 and
// the caret lands in the paragraph at 2.
const auto kCodeNode = [](QTextCursor& c) { return insertNode(c, codeBlockNode()); };
// Acts when a paragraph holds exactly two backticks and the caret is behind both. A letter before
// them, a caret between them or a quote block around them leaves everything as it was.
const auto kFence = [](QTextCursor& c) { return codeFenceShortcut(c); };
// Line breaks in code are text within one block, so Enter at offset 1 of "ab" moves the caret to
// 2. On an empty last line it leaves the code instead: the trailing break is removed and the caret
// goes to a new paragraph below. Code with no text at all just gets a break.
const auto kEnter = [](QTextCursor& c) { return codeEnterShortcut(c); };

// A row reads name, before, caret, anchor, command, handled, after, caretAfter; empty braces in
// fourth place mean no selection. The name becomes part of the test's name, so it must be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Rules, BlockCommandTest,
    ::testing::Values(
        CommandCase{"SlashHeadingReplacesEmptyParagraph",
                    page(kEmptyPara),
                    {0, 0},
                    {},
                    kH2,
                    true,
                    page(R"({"type":"heading","data":{"delta":[],"level":2}})"),
                    {0, 0}},
        CommandCase{"SlashHeadingGoesBelowText",
                    page(para("a") + "," + para("z")),
                    {0, 1},
                    {},
                    kH2,
                    true,
                    page(para("a") + R"(,{"type":"heading","data":{"delta":[],"level":2}},)" + para("z")),
                    {1, 0}},
        CommandCase{"SlashTextAfterDivider",
                    page(kDivider),
                    {0, 1},
                    {},
                    kText,
                    true,
                    page(kDivider + "," + kEmptyPara),
                    {1, 0}},
        CommandCase{"SlashKeepsTextDirection",
                    page(R"({"type":"paragraph","data":{"delta":[{"insert":"a"}],"textDirection":"rtl"}})"),
                    {0, 1},
                    {},
                    kTodo,
                    true,
                    page(R"({"type":"paragraph","data":{"delta":[{"insert":"a"}],"textDirection":"rtl"}},)"
                         R"({"type":"todo_list","data":{"checked":false,"delta":[],"textDirection":"rtl"}})"),
                    {1, 0}},
        CommandCase{"SlashNeedsCollapsedSelection",
                    page(para("ab")),
                    {0, 2},
                    Place{0, 0},
                    kH2,
                    false,
                    page(para("ab")),
                    {0, 2}},
        CommandCase{"SlashGoesBehindNestedItems",
                    page(R"({"type":"bulleted_list","children":[)" + para("kid") +
                         R"(],"data":{"delta":[{"insert":"x"}]}},)" + para("z")),
                    {0, 1},
                    {},
                    kText,
                    true,
                    page(R"({"type":"bulleted_list","children":[)" + para("kid") +
                         R"(],"data":{"delta":[{"insert":"x"}]}},)" + kEmptyPara + "," + para("z")),
                    {2, 0}},
        CommandCase{"DividerTakesEmptyParagraphsPlace",
                    page(para("a") + "," + kEmptyPara),
                    {1, 0},
                    {},
                    kDividerNode,
                    true,
                    page(para("a") + "," + kDivider + "," + kEmptyPara),
                    {2, 0}},
        CommandCase{"DividerBelowTextWithNewParagraph",
                    page(para("a") + "," + para("z")),
                    {0, 0},
                    {},
                    kDividerNode,
                    true,
                    page(para("a") + "," + kDivider + "," + kEmptyPara + "," + para("z")),
                    {2, 0}},
        CommandCase{"TableTakesEmptyParagraphsPlace",
                    page(kEmptyPara),
                    {0, 0},
                    {},
                    kTableNode,
                    true,
                    page(kNewTable + "," + kEmptyPara),
                    {4, 0}},
        CommandCase{"TableBelowText",
                    page(para("a")),
                    {0, 1},
                    {},
                    kTableNode,
                    true,
                    page(para("a") + "," + kNewTable + "," + kEmptyPara),
                    {5, 0}},
        CommandCase{"CodeBlockBelowEmptyHeading",
                    page(R"({"type":"heading","data":{"delta":[],"level":1}})"),
                    {0, 0},
                    {},
                    kCodeNode,
                    true,
                    page(R"({"type":"heading","data":{"delta":[],"level":1}},{"type":"code","data":{"delta":[]}},)" +
                         kEmptyPara),
                    {2, 0}},
        CommandCase{"DividerFromInsideATableGoesBelowIt",
                    page(kNewTable + "," + para("z")),
                    {2, 0},
                    {},
                    kDividerNode,
                    true,
                    page(kNewTable + "," + kDivider + "," + kEmptyPara + "," + para("z")),
                    {5, 0}},
        CommandCase{"DividerAtEndOfSelection",
                    page(para("a") + "," + para("b")),
                    {1, 1},
                    Place{0, 0},
                    kDividerNode,
                    true,
                    page(para("a") + "," + para("b") + "," + kDivider + "," + kEmptyPara),
                    {3, 0}},
        CommandCase{"FenceMakesCodeBlock",
                    page(para("``")),
                    {0, 2},
                    {},
                    kFence,
                    true,
                    page(R"({"type":"code","data":{"delta":[]}})"),
                    {0, 0}},
        CommandCase{
            "FenceNeedsExactlyTwoBackticks", page(para("a``")), {0, 3}, {}, kFence, false, page(para("a``")), {0, 3}},
        CommandCase{"FenceNeedsCaretAtTwo", page(para("``")), {0, 1}, {}, kFence, false, page(para("``")), {0, 1}},
        CommandCase{"FenceOnlyInParagraphs",
                    page(R"({"type":"quote","data":{"delta":[{"insert":"``"}]}})"),
                    {0, 2},
                    {},
                    kFence,
                    false,
                    page(R"({"type":"quote","data":{"delta":[{"insert":"``"}]}})"),
                    {0, 2}},
        CommandCase{"EnterOnEmptyLastLineLeavesCode",
                    page(R"({"type":"code","data":{"delta":[{"insert":"x\n"}]}},)" + para("z")),
                    {0, 2},
                    {},
                    kEnter,
                    true,
                    page(R"({"type":"code","data":{"delta":[{"insert":"x"}]}},)" + kEmptyPara + "," + para("z")),
                    {1, 0}},
        CommandCase{"EnterAddsLineBreak",
                    page(R"({"type":"code","data":{"delta":[{"insert":"x"}]}})"),
                    {0, 1},
                    {},
                    kEnter,
                    true,
                    page(R"({"type":"code","data":{"delta":[{"insert":"x\n"}]}})"),
                    {0, 2}},
        CommandCase{"EnterInEmptyCodeAddsLineBreak",
                    page(R"({"type":"code","data":{"delta":[]}})"),
                    {0, 0},
                    {},
                    kEnter,
                    true,
                    page(R"({"type":"code","data":{"delta":[{"insert":"\n"}]}})"),
                    {0, 1}},
        CommandCase{"EnterMidCodeAddsLineBreak",
                    page(R"({"type":"code","data":{"delta":[{"insert":"ab\n"}]}})"),
                    {0, 1},
                    {},
                    kEnter,
                    true,
                    page(R"({"type":"code","data":{"delta":[{"insert":"a\nb\n"}]}})"),
                    {0, 2}},
        CommandCase{
            "EnterOutsideCodeIsNotHandled", page(para("x")), {0, 1}, {}, kEnter, false, page(para("x")), {0, 1}},
        CommandCase{"QuoteSkipsDivider",
                    page(para("a") + "," + kDivider),
                    {1, 1},
                    Place{0, 0},
                    [](QTextCursor& c) { return toggle(c, "quote"); },
                    true,
                    page(R"({"type":"quote","data":{"delta":[{"insert":"a"}]}},)" + kDivider),
                    {1, 1}},
        CommandCase{"HeadingOneOnMixedMakesBoth",
                    page(R"({"type":"heading","data":{"delta":[{"insert":"h"}],"level":1}},)" + para("p")),
                    {1, 1},
                    Place{0, 0},
                    [](QTextCursor& c) {
                      // One selected block is no heading yet, so the toggle applies the type to
                      // both instead of taking it away. The data of the first is rebuilt too,
                      // which is why level comes before delta afterwards.
                      return toggle(c, "heading", {{"level", 1}});
                    },
                    true,
                    page(R"({"type":"heading","data":{"level":1,"delta":[{"insert":"h"}]}},)"
                         R"({"type":"heading","data":{"level":1,"delta":[{"insert":"p"}]}})"),
                    {1, 1}},
        CommandCase{"HeadingOneOnHeadingsMakesParagraphs",
                    page(R"({"type":"heading","data":{"level":1,"delta":[{"insert":"h"}]}},)"
                         R"({"type":"heading","data":{"delta":[{"insert":"p"}],"level":1}})"),
                    {1, 1},
                    Place{0, 0},
                    [](QTextCursor& c) {
                      // Both blocks already are level 1 headings, so the toggle turns them back.
                      // Their keys are stored in different orders, which must not affect the
                      // match.
                      return toggle(c, "heading", {{"level", 1}});
                    },
                    true,
                    page(para("h") + "," + para("p")),
                    {1, 1}},
        CommandCase{"CodeButtonAndBack",
                    page(para("x")),
                    {0, 1},
                    {},
                    [](QTextCursor& c) { return toggle(c, "code"); },
                    true,
                    page(R"({"type":"code","data":{"delta":[{"insert":"x"}]}})"),
                    {0, 1}},
        CommandCase{"CheckedTodoBecomesUnchecked",
                    page(R"({"type":"todo_list","data":{"checked":true,"delta":[{"insert":"t"}]}})"),
                    {0, 0},
                    {},
                    [](QTextCursor& c) {
                      // The type matches but checked does not, so the item stays a to-do and takes
                      // the given data rather than becoming a paragraph.
                      return toggle(c, "todo_list", {{"checked", false}});
                    },
                    true,
                    page(R"({"type":"todo_list","data":{"checked":false,"delta":[{"insert":"t"}]}})"),
                    {0, 0}},
        CommandCase{"ToggleCarriesColourAndDirectionOnly",
                    page(R"({"type":"numbered_list","data":{"textDirection":"rtl","delta":[{"insert":"n"}],)"
                         R"("number":4,"bgColor":"red","language":"c"}})"),
                    {0, 0},
                    {},
                    [](QTextCursor& c) { return toggle(c, "bulleted_list"); },
                    true,
                    page(R"({"type":"bulleted_list","data":{"bgColor":"red","textDirection":"rtl",)"
                         R"("delta":[{"insert":"n"}]}})"),
                    {0, 0}}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace velmo
