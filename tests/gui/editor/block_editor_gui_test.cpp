/*
 * Drives the block editor the way a user would, with typed characters, key presses, mouse events,
 * the clipboard and the accessibility tree, and compares the document JSON afterwards with the
 * expected one. A test loads a page, places the caret by block index and offset, acts, and then
 * reads the JSON, the caret or the painted region. Typing shortcuts and editing keys run as
 * parameterized tables, so a new rule usually needs just one more row. Undo is checked along the
 * way: a shortcut or a key press has to be taken back by a single undo.
 */
#include "features/editor/body/block_editor.h"
#include "features/editor/body/table_controls.h"
#include "features/editor/editing/block_commands.h"
#include "gui/editor/editor_gui_fixture.h"
#include "support/await_task.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QPaintEvent>
#include <QRegion>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

namespace velmo::testing {
namespace {

// The check boxes a screen reader finds anywhere under the editor, in tree order.
void collectChecks(QAccessibleInterface& element, std::vector<QAccessibleInterface*>& checks) {
  for (int i = 0; i < element.childCount(); ++i) {
    QAccessibleInterface* child = element.child(i);
    // An accessible parent may return null for a child index, so such entries are skipped before
    // the role is asked.
    if (child == nullptr) continue;
    // The child is stored before its own children are visited, which gives document order:
    // checks[0] in the test below is the first box on the page.
    if (child->role() == QAccessible::CheckBox) checks.push_back(child);
    collectChecks(*child, checks);
  }
}

// Finds the boxes as assistive tools do, through the accessibility tree, and ticks one through its
// action instead of a mouse click. The paragraph between the two to-dos shows that plain blocks
// add no check box.
TEST_F(EditorGuiTest, ToDoBoxesAreCheckBoxesInsideTheTextThatAScreenReaderCanTick) {
  load(page(todo(false, "Buy figs") + "," + para("between") + "," + todo(true, "Call Ana")));
  std::vector<QAccessibleInterface*> checks;
  collectChecks(*QAccessible::queryAccessibleInterface(editor.get()), checks);
  ASSERT_EQ(checks.size(), 2u);
  EXPECT_EQ(checks[0]->text(QAccessible::Name), QStringLiteral("Buy figs"));
  EXPECT_FALSE(checks[0]->state().checked);
  EXPECT_EQ(checks[1]->text(QAccessible::Name), QStringLiteral("Call Ana"));
  EXPECT_TRUE(checks[1]->state().checked);
  // Where the box is painted, so that a screen reader's pointer finds it.
  const QRect box(editor->viewport()->mapFromGlobal(checks[0]->rect().topLeft()), checks[0]->rect().size());
  // Accessible rectangles are in screen coordinates, so the corner was mapped to the viewport
  // first; the size is the same in both.
  EXPECT_TRUE(editor->viewport()->rect().contains(box.center()));

  // The same interface is read again after the edit, so it has to outlive the change and report
  // the document's current state, not the one it was found with. The second to-do stays as it was.
  checks[0]->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(json(), page(todo(true, "Buy figs") + "," + para("between") + "," + todo(true, "Call Ana")));
  EXPECT_TRUE(checks[0]->state().checked);
}

// One row of the shortcut table: the characters typed into an empty paragraph and the whole page
// expected afterwards.
struct TypingCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  QString typed;
  std::string after;
};

// The fixture already brings the ::testing::Test base, so the parameter is mixed in with
// WithParamInterface; TestWithParam would add a second such base.
class TypingShortcutTest : public EditorGuiTest, public ::testing::WithParamInterface<TypingCase> {};

// The page starts with one empty paragraph and the caret in it, so markers that count only at the
// start of a block are typed exactly there.
TEST_P(TypingShortcutTest, TypedCharactersGiveTheBlockDocument) {
  load(page(para()));
  caretAt(0, 0);
  type(GetParam().typed);
  EXPECT_EQ(json(), GetParam().after);
}

// The result of typing "x `a`": the backticks are gone and the text is split into a plain run "x "
// and a code run "a".
const std::string kCodeRun =
    R"({"type":"paragraph","data":{"delta":[{"insert":"x "},{"insert":"a","attributes":{"code":true}}]}})";

// Block markers such as "- " or "## " act at the start of a block: "a# b" stays text, and so does
// a run of seven hashes, since headings end at six. "3. a" keeps 3 as the item's number. A code
// fence and the dividers need no space, and a divider brings an empty paragraph to type on in.
// Inline markers act when the closing one is typed, and text after it is plain again, as in "**a**
// b". "a--" gives an em dash while "---" gives a divider, so these two rules must not get in each
// other's way.
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, TypingShortcutTest,
    ::testing::Values(
        TypingCase{"DashToBullet", "- a", page(bullet("a"))}, TypingCase{"StarToBullet", "* a", page(bullet("a"))},
        TypingCase{"NumberToNumbered", "3. a",
                   page(R"({"type":"numbered_list","data":{"delta":[{"insert":"a"}],"number":3}})")},
        TypingCase{"QuoteMark", "\" a", page(R"({"type":"quote","data":{"delta":[{"insert":"a"}]}})")},
        TypingCase{"CurlyQuoteMark", QStringLiteral("\u201C a"),
                   page(R"({"type":"quote","data":{"delta":[{"insert":"a"}]}})")},
        TypingCase{"Heading2", "## a", page(heading(2, "a"))},
        TypingCase{"Heading6", "###### a", page(heading(6, "a"))},
        TypingCase{"SevenHashesStayText", "####### a", page(para("####### a"))},
        TypingCase{"HashInsideTextStaysText", "a# b", page(para("a# b"))},
        TypingCase{"BracketsToTodo", "[] a", page(todo(false, "a"))},
        TypingCase{"DashBracketsToTodo", "-[] a", page(todo(false, "a"))},
        TypingCase{"CheckedTodo", "[x] a", page(todo(true, "a"))},
        TypingCase{"DashCheckedTodo", "-[x] a", page(todo(true, "a"))},
        TypingCase{"ThreeDashesToDivider", "---", page(kDividerJson + "," + para())},
        TypingCase{"ThreeStarsToDivider", "***", page(kDividerJson + "," + para())},
        TypingCase{"ThreeUnderscoresToDivider", "___", page(kDividerJson + "," + para())},
        TypingCase{"FenceToCode", "```x", page(code("x"))}, TypingCase{"InlineCode", "x `a`", page(kCodeRun)},
        TypingCase{"ItalicStars", "*a*",
                   page(R"({"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"italic":true}}]}})")},
        TypingCase{"ItalicUnderscores", "_a_",
                   page(R"({"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"italic":true}}]}})")},
        TypingCase{"BoldStars", "**a**",
                   page(R"({"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"bold":true}}]}})")},
        TypingCase{"BoldUnderscores", "__a__",
                   page(R"({"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"bold":true}}]}})")},
        TypingCase{
            "StrikeSingle", "~a~",
            page(R"({"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"strikethrough":true}}]}})")},
        TypingCase{
            "StrikeDouble", "~~a~~",
            page(R"({"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"strikethrough":true}}]}})")},
        TypingCase{
            "Link", "[t](example.com)",
            page(
                R"({"type":"paragraph","data":{"delta":[{"insert":"t","attributes":{"href":"https://example.com"}}]}})")},
        TypingCase{
            "TextAfterMarkerIsPlain", "**a** b",
            page(
                R"({"type":"paragraph","data":{"delta":[{"insert":"a","attributes":{"bold":true}},{"insert":" b"}]}})")},
        TypingCase{"EmDash", "a--", page(para("a\u2014"))}, TypingCase{"Arrow", "a=>", page(para("a\u21D2"))}),
    [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

// One key press: the page before it, the caret's place, the key with its modifiers, and the page
// and caret block expected afterwards.
struct KeyCase {
  const char* name;
  std::string before;
  // Counts stored blocks in document order with nested items included: in a page with bullet "p"
  // holding bullet "c", "p" is 0 and "c" is 1.
  int block;
  int offset; // -1: end of the block
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
  std::string after;
  // Index after the key press, so blocks added or removed above the caret shift it.
  int caretBlock;
};

class EditingKeyTest : public EditorGuiTest, public ::testing::WithParamInterface<KeyCase> {};

// Besides the result, this checks that a key's whole effect is a single undo step, even when it
// splits a block, changes a type and moves the caret at once.
TEST_P(EditingKeyTest, KeyChangesDocumentAndUndoRestoresIt) {
  const KeyCase& c = GetParam();
  load(c.before);
  if (c.offset < 0) {
    caretAtEnd(c.block);
  } else {
    caretAt(c.block, c.offset);
  }
  // The key goes through the widget's normal event handling, so the editor's own key rules run
  // before any default text editing.
  QTest::keyClick(editor.get(), c.key, c.modifiers);
  EXPECT_EQ(json(), c.after);
  EXPECT_EQ(caretBlock(), c.caretBlock);
  // A key that leaves the page as it was gives undo nothing to take back, so those rows end here.
  if (c.after != c.before) {
    editor->undo();
    EXPECT_EQ(json(), c.before) << "one undo step";
  }
}

// The result of Tab in one row and the starting page of Shift+Tab in another, which makes the two
// keys each other's inverse.
const std::string kNested = page(bullet("p", bullet("c")));
const std::string kCodeX = page(code("x"));
// In the raw string \n is the JSON escape, two characters, as in the JSON text. This page is what
// Enter makes of code "x", and also the start of the row where a second Enter drops that empty
// last line and continues in a paragraph below.
const std::string kCodeXBreak = page(R"({"type":"code","data":{"delta":[{"insert":"x\n"}]}})");

// Enter carries a list on without copying state: a checked to-do is followed by an unchecked one,
// and an item numbered 3 by one without a number. At the start of a checked to-do the new
// unchecked item goes above, so the tick stays with its text and the caret is in block 1.
// Backspace at the start first turns a block into a paragraph and joins only paragraphs; code
// holding text is left alone. Behind a divider it removes the divider if the paragraph has text,
// but removes the paragraph itself if that is empty.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditingKeyTest,
    ::testing::Values(
        KeyCase{"EnterContinuesBullet",
                page(bullet("a")),
                0,
                -1,
                Qt::Key_Return,
                {},
                page(bullet("a") + "," + bullet()),
                1},
        KeyCase{"EnterInEmptyBulletLeavesList", page(bullet()), 0, 0, Qt::Key_Return, {}, page(para()), 0},
        KeyCase{"EnterInEmptyNestedBulletOutdents",
                page(bullet("p", bullet())),
                1,
                0,
                Qt::Key_Return,
                {},
                page(bullet("p") + "," + bullet()),
                1},
        KeyCase{"EnterAfterCheckedTodoIsUnchecked",
                page(todo(true, "a")),
                0,
                -1,
                Qt::Key_Return,
                {},
                page(todo(true, "a") + "," + todo(false)),
                1},
        KeyCase{"EnterAtStartOfCheckedTodoKeepsItChecked",
                page(todo(true, "a")),
                0,
                0,
                Qt::Key_Return,
                {},
                page(todo(false) + "," + todo(true, "a")),
                1},
        KeyCase{"EnterAfterHeadingGivesParagraph",
                page(heading(1, "h")),
                0,
                -1,
                Qt::Key_Return,
                {},
                page(heading(1, "h") + "," + para()),
                1},
        KeyCase{
            "EnterSplitsParagraph", page(para("ab")), 0, 1, Qt::Key_Return, {}, page(para("a") + "," + para("b")), 1},
        KeyCase{"EnterAfterNumberDropsStart",
                page(R"({"type":"numbered_list","data":{"delta":[{"insert":"a"}],"number":3}})"),
                0,
                -1,
                Qt::Key_Return,
                {},
                page(R"({"type":"numbered_list","data":{"delta":[{"insert":"a"}],"number":3}},)"
                     R"({"type":"numbered_list","data":{"delta":[]}})"),
                1},
        KeyCase{"EnterInCodeBreaksLine", kCodeX, 0, -1, Qt::Key_Return, {}, kCodeXBreak, 0},
        KeyCase{"EnterOnEmptyLastCodeLineLeaves",
                kCodeXBreak,
                0,
                -1,
                Qt::Key_Return,
                {},
                page(code("x") + "," + para()),
                1},
        KeyCase{"EnterInEmptyCodeBreaksLine",
                page(code()),
                0,
                0,
                Qt::Key_Return,
                {},
                page(R"({"type":"code","data":{"delta":[{"insert":"\n"}]}})"),
                0},
        KeyCase{"EnterOnDividerAddsParagraph",
                page(kDividerJson),
                0,
                1,
                Qt::Key_Return,
                {},
                page(kDividerJson + "," + para()),
                1},
        KeyCase{
            "BackspaceTurnsBulletIntoParagraph", page(bullet("a")), 0, 0, Qt::Key_Backspace, {}, page(para("a")), 0},
        KeyCase{"BackspaceTurnsHeadingIntoParagraph",
                page(heading(2, "a")),
                0,
                0,
                Qt::Key_Backspace,
                {},
                page(para("a")),
                0},
        KeyCase{"BackspaceTurnsEmptyCodeIntoParagraph", page(code()), 0, 0, Qt::Key_Backspace, {}, page(para()), 0},
        KeyCase{"BackspaceKeepsCodeWithText", kCodeX, 0, 0, Qt::Key_Backspace, {}, kCodeX, 0},
        KeyCase{"BackspaceAfterDividerRemovesIt",
                page(kDividerJson + "," + para("a")),
                1,
                0,
                Qt::Key_Backspace,
                {},
                page(para("a")),
                0},
        KeyCase{"BackspaceInEmptyParagraphAfterDivider",
                page(para("x") + "," + kDividerJson + "," + para()),
                2,
                0,
                Qt::Key_Backspace,
                {},
                page(para("x") + "," + kDividerJson),
                1},
        KeyCase{"BackspaceJoinsParagraphs",
                page(para("a") + "," + para("b")),
                1,
                0,
                Qt::Key_Backspace,
                {},
                page(para("ab")),
                0},
        KeyCase{"TabNestsUnderPreviousItem", page(bullet("p") + "," + bullet("c")), 1, 0, Qt::Key_Tab, {}, kNested, 1},
        KeyCase{"TabOnFirstItemDoesNothing", page(bullet("p")), 0, 0, Qt::Key_Tab, {}, page(bullet("p")), 0},
        KeyCase{"TabUnderParagraphDoesNothing",
                page(para("p") + "," + bullet("c")),
                1,
                0,
                Qt::Key_Tab,
                {},
                page(para("p") + "," + bullet("c")),
                1},
        KeyCase{"ShiftTabOutdents", kNested, 1, 0, Qt::Key_Backtab, Qt::ShiftModifier,
                page(bullet("p") + "," + bullet("c")), 1},
        KeyCase{"CtrlEnterChecksTodo", page(todo(false, "a")), 0, 1, Qt::Key_Return, Qt::ControlModifier,
                page(todo(true, "a")), 0},
        KeyCase{"CtrlBOnWordlessCaretChangesNothing", page(para("a")), 0, 1, Qt::Key_B, Qt::ControlModifier,
                page(para("a")), 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// Undo right after a shortcut gives back the characters as typed, not the state before typing: "#
// " makes a heading, and one undo leaves a paragraph holding "# ". That is how a user gets literal
// text that looks like a marker.
TEST_F(EditorGuiTest, UndoOfShortcutRestoresTypedText) {
  for (const auto& [typed, kept] :
       std::vector<std::pair<QString, std::string>>{{"# ", "# "}, {"**a**", "**a**"}, {"- ", "- "}, {"a--", "a--"}}) {
    load(page(para()));
    caretAt(0, 0);
    type(typed);
    // Makes sure the shortcut really fired; otherwise the undo below would only be tested on
    // ordinary typing.
    ASSERT_NE(json(), page(para(kept))) << typed.toStdString();
    editor->undo();
    EXPECT_EQ(json(), page(para(kept))) << typed.toStdString();
  }
}

// A typed web address becomes a link once a space or Enter follows it; one undo takes the link away and keeps the
// text (and the space or the new line).
TEST_F(EditorGuiTest, TypedAddressesBecomeLinksAfterSpaceOrEnter) {
  const auto linked = [](const std::string& before, const std::string& address, const std::string& href,
                         const std::string& after) {
    return R"({"type":"paragraph","data":{"delta":[)" + (before.empty() ? "" : R"({"insert":")" + before + R"("},)") +
           R"({"insert":")" + address + R"(","attributes":{"href":")" + href + R"("}})" +
           (after.empty() ? "" : R"(,{"insert":")" + after + R"("})") + "]}}";
  };
  struct Case {
    const char* name;
    QString typed;
    // Whether Enter follows the typed text; otherwise the text ends in the space that triggers the
    // link.
    bool enter;
    std::string after;
    std::string afterUndo; // empty: nothing was linked
  };
  const std::vector<Case> cases = {
      {"https then space", "see https://example.com/a?b=1 ", false,
       page(linked("see ", "https://example.com/a?b=1", "https://example.com/a?b=1", " ")),
       page(para("see https://example.com/a?b=1 "))},
      {"www then enter", "www.example.com", true,
       page(linked("", "www.example.com", "https://www.example.com", "") + "," + para()),
       page(para("www.example.com") + "," + para())},
      {"closing punctuation stays text", "(http://a.example). ", false,
       page(linked("(", "http://a.example", "http://a.example", "). ")), page(para("(http://a.example). "))},
      {"a scheme without a host", "https:// ", false, page(para("https:// ")), ""},
      {"www without a dot after it", "wwwexample ", false, page(para("wwwexample ")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(page(para()));
    caretAt(0, 0);
    type(c.typed);
    // In this case the undo below must bring back the plain address but keep the new paragraph, so
    // linking has to be an undo step apart from the line split.
    if (c.enter) QTest::keyClick(editor.get(), Qt::Key_Return);
    EXPECT_EQ(json(), c.after);
    // Without a link, undo would take back typing instead, which is not the subject here.
    if (c.afterUndo.empty()) continue;
    editor->undo();
    EXPECT_EQ(json(), c.afterUndo);
  }
  // Inside a code block an address stays text.
  load(page(code()));
  caretAt(0, 0);
  type("https://example.com ");
  // The space that would trigger a link in a paragraph is simply part of the code.
  EXPECT_EQ(json(), page(code("https://example.com ")));
}

// A long note shows the look of its first blocks at once and gets the rest from the event loop, each block then
// looking as it would have at once; the reader stays where they were.
TEST_F(EditorGuiTest, LongNoteGetsTheLookOfEveryBlockSoonAfter) {
  // Five kinds of block with different looks. Each makes exactly one stored block, so block i of
  // the page has kind i % 5; a nested item or a table in this list would break that count.
  const std::vector<std::string> kinds = {
      heading(2, "Title"), R"({"type":"quote","data":{"delta":[{"insert":"said"}]}})", todo(true, "done"),
      R"({"type":"paragraph","data":{"delta":[{"insert":"a "},{"insert":"b","attributes":{"bold":true}},)"
      R"({"insert":" c","attributes":{"href":"https://example.com"}},{"insert":"d","attributes":{"code":true}}]}})",
      code("x = 1")};
  // Three times the number of blocks styled at load, so the last one is certain to be left for
  // later.
  const int count = BlockEditor::kFirstLookBlocks * 3;
  std::string children;
  for (int i = 0; i < count; ++i)
    children += (i > 0 ? "," : "") + kinds[static_cast<std::size_t>(i) % kinds.size()];
  load(page(children));
  // A QTextBlock is a light handle into the document, so reading through it later gives the
  // block's current layout.
  std::vector<QTextBlock> blocks;
  for (int i = 0; i < count; ++i)
    blocks.push_back(storedBlock(i));
  // The look lives in the layout's extra formats, which are not part of the document's content.
  const auto look = [&](int index) { return blocks[static_cast<std::size_t>(index)].layout()->formats(); };
  ASSERT_FALSE(look(0).isEmpty());
  // If this fails, the look was not deferred and the rest of the test would prove nothing.
  ASSERT_TRUE(look(count - 1).isEmpty()) << "the whole note got its look at once";
  // Half of three batches is one and a half, so blocks above the caret still wait for their look.
  // Styling them must not move the page under the reader.
  editor->setTextCursor(QTextCursor(blocks[count / 2]));
  editor->ensureCursorVisible();
  const int scroll = editor->verticalScrollBar()->value();
  // At the very top the scroll position could hardly shift, so the final comparison needs a page
  // that has really scrolled.
  ASSERT_GT(scroll, 0);

  // Runs the event loop until the last block is styled; the loop after it then catches any block
  // that was passed over.
  ASSERT_TRUE(test::spinUntil([&] { return !look(count - 1).isEmpty(); }));
  // Compares each block with the first of its kind near the top, for example block 7 with block 2,
  // both to-dos.
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(look(i), look(i % static_cast<int>(kinds.size()))) << "block " << i;
  EXPECT_EQ(editor->verticalScrollBar()->value(), scroll);
}

// The hint of an empty paragraph follows the caret, so a caret move repaints the block it left and the one it
// entered; repainting the whole page instead made every keystroke in a long note cost a full frame.
TEST_F(EditorGuiTest, MovingTheCaretRepaintsTheBlocksItLeftAndEnteredOnly) {
  // Blocks 1 and 3 are the empty paragraphs that can show the hint; block 2 between them must stay
  // unpainted when the caret jumps from one to the other.
  std::string children = para("one") + "," + para() + "," + para("three") + "," + para();
  // The filler gives the page content further down that a full repaint would cover too.
  for (int i = 0; i < 30; ++i)
    children += "," + para("filler");
  load(page(children));
  // Qt paints a window only once it is exposed, so without this wait no paint events would be
  // recorded.
  ASSERT_TRUE(test::spinUntil([&] { return editor->windowHandle() && editor->windowHandle()->isExposed(); }));
  caretAt(1, 0);
  // Flushes the repaint of the first caret move, which would otherwise be counted with the second.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);

  // Adds up the regions of all paint events it sees; returning false lets the viewport paint as
  // usual.
  struct PaintedRegion : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(event)->region();
      return false;
    }
  } painted;
  // A scroll area draws its content on the viewport, so the paint events arrive there and not at
  // the editor itself.
  editor->viewport()->installEventFilter(&painted);
  caretAt(3, 0);
  // Delivers just the pending update requests. The event loop does not run, so timers such as the
  // caret's blink cannot add to the region.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  editor->viewport()->removeEventFilter(&painted);

  const QPoint offset(editor->horizontalScrollBar()->value(), editor->verticalScrollBar()->value());
  // The layout gives rectangles in document coordinates, which the scroll offset turns into
  // viewport ones. Rounding outwards keeps partly covered pixels.
  const auto shown = [&](int index) {
    return editor->document()
        ->documentLayout()
        ->blockBoundingRect(storedBlock(index))
        .toAlignedRect()
        .translated(-offset);
  };
  EXPECT_TRUE(painted.region.contains(shown(1))) << "the block the caret left";
  EXPECT_TRUE(painted.region.contains(shown(3))) << "the block the caret entered";
  // QRegion::contains is true for a rectangle as soon as the two overlap, so this asks that no
  // pixel of block 2 was painted, while the two checks above ask that their blocks were touched.
  EXPECT_FALSE(painted.region.contains(shown(2)));
  // Catches a repaint that spares block 2 but reaches far down into the filler.
  EXPECT_LT(painted.region.boundingRect().height(), editor->viewport()->height() / 2);
}

// A divider cannot hold text, so the typed letter opens a paragraph below it and the divider stays
// unchanged.
TEST_F(EditorGuiTest, TypingOnAtomicBlockGoesIntoNewParagraph) {
  load(page(kDividerJson));
  caretAt(0, 1);
  type("a");
  EXPECT_EQ(json(), page(kDividerJson + "," + para("a")));
}

// Shift+click gives the item and its children the same new state, while a plain click changes the
// item alone.
TEST_F(EditorGuiTest, CheckBoxTogglesOnClickWithNestedOnShift) {
  load(page(R"({"type":"todo_list","children":[)" + todo(false, "c") +
            R"(],"data":{"checked":false,"delta":[{"insert":"p"}]}})"));
  // Lets pending layout work finish before positions are read from it.
  QApplication::processEvents();
  const QTextBlock first = storedBlock(0);
  // The line's rectangle is relative to its block's layout, so the layout's position is added to
  // get document coordinates. They serve as viewport coordinates because this short page is not
  // scrolled.
  const QRectF line = first.layout()->lineAt(0).rect().translated(first.layout()->position());
  // The box sits left of the text, so the point lies 18 pixels before the line's start, at half
  // its height.
  const QPoint box(static_cast<int>(line.left()) - 18, static_cast<int>(line.center().y()));
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::ShiftModifier, box);
  EXPECT_EQ(json(), page(R"({"type":"todo_list","children":[)" + todo(true, "c") +
                         R"(],"data":{"checked":true,"delta":[{"insert":"p"}]}})"));
  // Only the parent is unticked; the nested item keeps the tick that the Shift+click gave it.
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, box);
  EXPECT_EQ(json(), page(R"({"type":"todo_list","children":[)" + todo(true, "c") +
                         R"(],"data":{"checked":false,"delta":[{"insert":"p"}]}})"));
}

// Tries one way of editing after another on a read-only page: typing, Enter, Backspace,
// Ctrl+Enter, a click on the check box and a paste. A single comparison at the end covers them
// all.
TEST_F(EditorGuiTest, ReadOnlyRefusesEdits) {
  const std::string before = page(todo(false, "a") + "," + para("b"));
  load(before);
  editor->setEditable(false);
  caretAt(1, 1);
  type("xyz");
  QTest::keyClick(editor.get(), Qt::Key_Return);
  QTest::keyClick(editor.get(), Qt::Key_Backspace);
  QTest::keyClick(editor.get(), Qt::Key_Return, Qt::ControlModifier);
  QApplication::processEvents();
  const QTextBlock first = storedBlock(0);
  const QRectF line = first.layout()->lineAt(0).rect().translated(first.layout()->position());
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, {},
                    QPoint(static_cast<int>(line.left()) - 18, static_cast<int>(line.center().y())));
  // Gives the paste something to insert, so that an unchanged page means the paste was refused.
  QApplication::clipboard()->setText(QStringLiteral("pasted"));
  editor->paste();
  EXPECT_EQ(json(), before);
}

TEST_F(EditorGuiTest, CtrlClickOpensLinks) {
  load(
      page(R"({"type":"paragraph","data":{"delta":[{"insert":"site","attributes":{"href":"https://example.com"}}]}})"));
  QUrl opened;
  // The opener records the address instead of handing it to a browser, so the test stays free of
  // outside effects.
  editor->setLinkOpener([&](const QUrl& url) { opened = url; });
  QApplication::processEvents();
  const QRect at = editor->cursorRect(QTextCursor(storedBlock(0)));
  // The caret rectangle marks the start of "site"; 8 pixels to the right lands inside the linked
  // word.
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, at.center() + QPoint(8, 0));
  EXPECT_TRUE(opened.isEmpty()) << "a plain click edits";
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, Qt::ControlModifier, at.center() + QPoint(8, 0));
  EXPECT_EQ(opened, QUrl(QStringLiteral("https://example.com")));
}

// The paste has to bring back block types and attributes, such as the tick and the heading level,
// and not just text. The empty paragraph it goes into is replaced, so no blank block is left at
// the end.
TEST_F(EditorGuiTest, CopyAndPasteKeepBlocks) {
  load(page(todo(true, "a") + "," + heading(2, "h") + "," + para()));
  QTextCursor cursor(editor->document());
  cursor.setPosition(storedBlock(0).position());
  // The heading's text is one character long, so offset 1 is its end and both blocks are fully
  // selected.
  cursor.setPosition(storedBlock(1).position() + 1, QTextCursor::KeepAnchor);
  editor->setTextCursor(cursor);
  editor->copy();
  caretAt(2, 0);
  editor->paste();
  EXPECT_EQ(json(), page(todo(true, "a") + "," + heading(2, "h") + "," + todo(true, "a") + "," + heading(2, "h")));
}

// The same clipboard text is pasted twice: in a paragraph each line becomes a block, in code the
// line break stays inside the one block.
TEST_F(EditorGuiTest, PlainTextPasteSplitsLinesAndStaysInCode) {
  load(page(para() + "," + code()));
  caretAt(0, 0);
  QApplication::clipboard()->setText(QStringLiteral("one\ntwo"));
  editor->paste();
  // The first paste turned one paragraph into two, which moved the code block from index 1 to 2.
  caretAt(2, 0);
  editor->paste();
  EXPECT_EQ(json(), page(para("one") + "," + para("two") + "," +
                         R"({"type":"code","data":{"delta":[{"insert":"one\ntwo"}]}})"));
}

// Below a paragraph the tap just puts the caret at its end. Below a code block there is no
// paragraph to go on in, so one is added and gets the caret.
TEST_F(EditorGuiTest, FooterTapMovesCaretOrAppendsParagraph) {
  load(page(para("a")));
  editor->tapFooter();
  EXPECT_EQ(json(), page(para("a")));
  EXPECT_EQ(editor->textCursor().positionInBlock(), 1);
  load(page(code("x")));
  editor->tapFooter();
  EXPECT_EQ(json(), page(code("x") + "," + para()));
  EXPECT_EQ(caretBlock(), 1);
}

// Follows the pointer over the table, onto its buttons and away again. The first two arguments of
// table() are columns and rows, and tableCell() takes column before row: adding a row turns 1, 1
// into 1, 2.
TEST_F(EditorGuiTest, TableUnderThePointerShowsItsControlsAndAddsRowsAndColumns) {
  load(page(table(1, 1, tableCell(0, 0, "c"))));
  // This pointer is used until the end, so adding a row, adding a column and undo have to change
  // this table in place and not build a new one.
  QTextTable* grid = tableOf(storedBlock(0));
  ASSERT_NE(grid, nullptr);
  // Only the vertical scroll is taken off; the page is not scrolled sideways here.
  const auto viewportPoint = [&](const QPointF& documentPoint) {
    return (documentPoint - QPointF(0, editor->verticalScrollBar()->value())).toPoint();
  };
  // Sends a move without buttons straight to the viewport, so the place of the real pointer does
  // not matter.
  const auto hover = [&](const QPoint& at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), editor->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(editor->viewport(), &move);
  };
  // Works out the same geometry from the document. Points are asked for anew before each use,
  // since every added row or column moves the buttons.
  const TableControls controls(*editor->document());
  hover(viewportPoint(controls.frame(*grid).center()));
  EXPECT_EQ(editor->hoveredTable(), grid);

  hover(viewportPoint(controls.addRowButton(*grid).center()));
  EXPECT_EQ(editor->hoveredTable(), grid) << "the buttons keep the controls up";
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, viewportPoint(controls.addRowButton(*grid).center()));
  EXPECT_EQ(json(), page(table(1, 2, tableCell(0, 0, "c") + "," + tableCell(0, 1))));

  // Goes over the table again before the button, as a user would, because the new row has changed
  // where things are.
  hover(viewportPoint(controls.frame(*grid).center()));
  hover(viewportPoint(controls.addColumnButton(*grid).center()));
  QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, viewportPoint(controls.addColumnButton(*grid).center()));
  EXPECT_EQ(
      json(),
      page(table(2, 2, tableCell(0, 0, "c") + "," + tableCell(0, 1) + "," + tableCell(1, 0) + "," + tableCell(1, 1))));
  // One step takes back the column and leaves the row that was added earlier.
  editor->undo();
  EXPECT_EQ(json(), page(table(1, 2, tableCell(0, 0, "c") + "," + tableCell(0, 1))));

  // A point near the bottom left corner, away from the small table and its buttons.
  hover(QPoint(5, editor->viewport()->height() - 5));
  EXPECT_EQ(editor->hoveredTable(), nullptr);
  editor->setEditable(false);
  hover(viewportPoint(controls.frame(*grid).center()));
  EXPECT_EQ(editor->hoveredTable(), nullptr) << "a read-only table offers no controls";
}

} // namespace
} // namespace velmo::testing
