/*
 * Checks the format bar, its shortcuts and the link functions by what they do to the stored
 * document. The table-driven tests follow one path: load a document, select a range by stored
 * block and offset, act through a button, a key, a dialog or a direct call, then compare the
 * editor's JSON with the expected string. Other tests read the state of the buttons, the tooltips
 * and the layout of the row instead. The bar works on the fixture's editor, so the editor has to
 * exist first, and a document is loaded before a selection is made in it.
 */
#include "core/document/link_url.h"
#include "core/settings/app_settings.h"
#include "core/ui/note_menu.h"
#include "core/ui/v_button.h"
#include "core/ui/v_icon_button.h"
#include "features/editor/body/editor_format_bar.h"
#include "features/editor/body/link_dialog.h"
#include "gui/editor/editor_gui_fixture.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <optional>
#include <vector>

namespace velmo::testing {
namespace {

// Headings as the format bar writes them: the new data first, then the text.
std::string toggledHeading(int level, const std::string& text) {
  // Differs from heading() in key order alone: here "level" stands before "delta". The comparison
  // is by string, so a heading that was loaded and one that a button made need different builders
  // even when level and text agree.
  return R"({"type":"heading","data":{"level":)" + std::to_string(level) + R"(,"delta":)" + runs(text) + "}}";
}

std::string styled(const std::string& runsJson) {
  // Takes the finished array of runs, where para() takes plain text and builds a single run
  // without attributes.
  return R"({"type":"paragraph","data":{"delta":)" + runsJson + "}}";
}

class FormatBarTest : public EditorGuiTest {
protected:
  void SetUp() override {
    // The base creates the editor, which the bar below takes by reference, so this call has to
    // come first.
    EditorGuiTest::SetUp();
    // The insert function just records the kind it was called with, so a test can read from
    // inserted what the menu asked for.
    bar = std::make_unique<EditorFormatBar>(*editor, [this](InsertKind kind) { inserted.push_back(kind); });
    bar->resize(900, bar->height());
    bar->show();
  }
  // The bar was built on the editor, so it goes while that editor still exists; the editor lives
  // until the fixture itself is destroyed.
  void TearDown() override { bar.reset(); }

  // Selects from (block, offset) to (block, offset) of stored blocks; equal ends give a collapsed caret.
  void select(int fromBlock, int fromOffset, int toBlock, int toOffset) {
    QTextCursor cursor(editor->document());
    cursor.setPosition(storedBlock(fromBlock).position() + fromOffset);
    // The first setPosition moves anchor and position together; this one leaves the anchor behind.
    // Ends given in reverse order therefore select backwards, with the caret at the earlier place.
    cursor.setPosition(storedBlock(toBlock).position() + toOffset, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
  }

  void press(const char* name) {
    VIconButton* target = bar->button(QString::fromLatin1(name));
    // A fatal assertion in a helper leaves the helper alone: the calling test goes on, and its
    // later checks run without the click.
    ASSERT_NE(target, nullptr) << name;
    QTest::mouseClick(target, Qt::LeftButton);
  }

  bool on(const char* name) const { return bar->button(QString::fromLatin1(name))->isSelected(); }

  std::unique_ptr<EditorFormatBar> bar;
  std::vector<InsertKind> inserted;
};

struct BarCase {
  // Becomes part of the test's name, so it has to be unique in the table and made of letters and
  // digits.
  const char* name;
  std::string before;
  int fromBlock, fromOffset, toBlock, toOffset;
  const char* button;
  QString typedAfter;
  std::string after;
};

class FormatBarActionTest : public FormatBarTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(FormatBarActionTest, ButtonOnSelectionGivesTheDocument) {
  const BarCase& c = GetParam();
  load(page(c.before));
  select(c.fromBlock, c.fromOffset, c.toBlock, c.toOffset);
  press(c.button);
  // Typing shows a style that was switched on at a collapsed caret. Until then the document holds
  // no trace of it, which is why one case expects "ab" unchanged and its neighbour adds "c" to see
  // it come out bold.
  if (!c.typedAfter.isEmpty()) type(c.typedAfter);
  EXPECT_EQ(json(), page(c.after));
}

const std::string kBoldAbc = styled(R"([{"insert":"abc","attributes":{"bold":true}}])");
const std::string kLinkedAbc = styled(R"([{"insert":"abc","attributes":{"href":"https://a.io"}}])");

// The four numbers in a case are start block, start offset, end block and end offset.
// BoldPartOfRun selects 1 to 2 in "abc", so one run becomes three: "a", bold "b", "c". A partly
// bold selection turns wholly bold first, and bold goes off when all of it was bold already. A
// checked to-do becomes unchecked and not a paragraph; that takes an unchecked one. The divider
// case also expects an empty paragraph after the new divider.
INSTANTIATE_TEST_SUITE_P(
    Actions, FormatBarActionTest,
    ::testing::Values(
        BarCase{"BoldWholeSelection", para("abc"), 0, 0, 0, 3, "format-bold", {}, kBoldAbc},
        BarCase{"BoldPartOfRun",
                para("abc"),
                0,
                1,
                0,
                2,
                "format-bold",
                {},
                styled(R"([{"insert":"a"},{"insert":"b","attributes":{"bold":true}},{"insert":"c"}])")},
        BarCase{"BoldOffWhenAllBold", kBoldAbc, 0, 0, 0, 3, "format-bold", {}, para("abc")},
        BarCase{"BoldOnWhenPartlyBold",
                styled(R"([{"insert":"a","attributes":{"bold":true}},{"insert":"bc"}])"),
                0,
                0,
                0,
                3,
                "format-bold",
                {},
                kBoldAbc},
        BarCase{"Italic",
                para("abc"),
                0,
                0,
                0,
                3,
                "format-italic",
                {},
                styled(R"([{"insert":"abc","attributes":{"italic":true}}])")},
        BarCase{"Underline",
                para("abc"),
                0,
                0,
                0,
                3,
                "format-underline",
                {},
                styled(R"([{"insert":"abc","attributes":{"underline":true}}])")},
        BarCase{"Strikethrough",
                para("abc"),
                0,
                0,
                0,
                3,
                "format-strikethrough",
                {},
                styled(R"([{"insert":"abc","attributes":{"strikethrough":true}}])")},
        BarCase{"InlineCode",
                para("abc"),
                0,
                0,
                0,
                3,
                "format-code",
                {},
                styled(R"([{"insert":"abc","attributes":{"code":true}}])")},
        BarCase{"BoldAtCaretChangesNothingUntilTyped", para("ab"), 0, 2, 0, 2, "format-bold", {}, para("ab")},
        BarCase{"BoldAtCaretStylesTypedText", para("ab"), 0, 2, 0, 2, "format-bold", "c",
                styled(R"([{"insert":"ab"},{"insert":"c","attributes":{"bold":true}}])")},
        BarCase{"Heading2OnParagraph", para("x"), 0, 0, 0, 0, "format-heading-2", {}, toggledHeading(2, "x")},
        BarCase{"Heading2OnHeading2GivesParagraph", heading(2, "x"), 0, 0, 0, 0, "format-heading-2", {}, para("x")},
        BarCase{"Heading2OnHeading1", heading(1, "x"), 0, 0, 0, 0, "format-heading-2", {}, toggledHeading(2, "x")},
        BarCase{"Heading1OverHeadingAndParagraph",
                heading(1, "a") + "," + para("b"),
                0,
                0,
                1,
                1,
                "format-heading-1",
                {},
                toggledHeading(1, "a") + "," + toggledHeading(1, "b")},
        BarCase{"QuoteSkipsDivider",
                para("a") + "," + kDividerJson + "," + para("b"),
                0,
                0,
                1,
                1,
                "format-quote",
                {},
                R"({"type":"quote","data":{"delta":[{"insert":"a"}]}},)" + kDividerJson + "," + para("b")},
        BarCase{"CodeBlockOn", para("x"), 0, 0, 0, 1, "format-code-block", {}, code("x")},
        BarCase{"CodeBlockOff", code("x"), 0, 0, 0, 1, "format-code-block", {}, para("x")},
        BarCase{"TodoOnCheckedGivesUnchecked", todo(true, "x"), 0, 0, 0, 0, "format-todo", {}, todo(false, "x")},
        BarCase{"TodoOnUncheckedGivesParagraph", todo(false, "x"), 0, 0, 0, 0, "format-todo", {}, para("x")},
        BarCase{"BulletedList", para("x"), 0, 0, 0, 0, "format-bulleted", {}, bullet("x")},
        BarCase{"NumberedList",
                para("x"),
                0,
                0,
                0,
                0,
                "format-numbered",
                {},
                R"({"type":"numbered_list","data":{"delta":[{"insert":"x"}]}})"},
        BarCase{"DividerAfterCaretBlock",
                para("x"),
                0,
                1,
                0,
                1,
                "format-divider",
                {},
                para("x") + "," + kDividerJson + "," + para()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormatBarTest, TableButtonInsertsTwoByTwoTable) {
  load(page(para("x")));
  select(0, 1, 0, 1);
  press("format-table");
  const DocJson doc = DocJson::parse(json());
  const DocJson& children = doc["document"]["children"];
  // Fatal, because the checks below index child 1, the block that follows "x". The size of the
  // table is read from parsed JSON, so its cells and the blocks after it are left open here.
  ASSERT_GE(children.size(), 2u);
  EXPECT_EQ(children[1]["type"], "table");
  EXPECT_EQ(children[1]["data"]["rowsLen"], 2);
  EXPECT_EQ(children[1]["data"]["colsLen"], 2);
}

TEST_F(FormatBarTest, ButtonsShowTheStateAtTheCaret) {
  // Stored blocks: 0 is "abcd" with "cd" bold, 1 a level 2 heading, 2 a checked to-do, 3 a linked
  // "abc". At a collapsed caret the character before it decides: offset 3 in block 0 follows "c"
  // and shows bold, offset 1 follows "a" and does not.
  load(page(styled(R"([{"insert":"ab"},{"insert":"cd","attributes":{"bold":true}}])") + "," + heading(2, "h") + "," +
            todo(true, "t") + "," + kLinkedAbc));
  select(0, 3, 0, 3); // after "c": bold
  EXPECT_TRUE(on("format-bold"));
  EXPECT_FALSE(on("format-italic"));
  EXPECT_FALSE(on("format-heading-2"));
  select(0, 1, 0, 1); // after "a": plain
  EXPECT_FALSE(on("format-bold"));
  select(0, 1, 0, 4); // "bcd" is only partly bold
  EXPECT_FALSE(on("format-bold"));
  select(1, 1, 1, 1);
  EXPECT_TRUE(on("format-heading-2"));
  EXPECT_FALSE(on("format-heading-1"));
  select(2, 1, 2, 1);
  EXPECT_TRUE(on("format-todo"));
  select(3, 1, 3, 1);
  EXPECT_TRUE(on("format-link"));
  // Back from the link to plain text, so the link button has to go off again and not just come on.
  select(0, 1, 0, 1);
  EXPECT_FALSE(on("format-link"));
  // Pressing at a collapsed caret shows the style for the text typed next.
  press("format-italic");
  EXPECT_TRUE(on("format-italic"));
}

TEST_F(FormatBarTest, TooltipsShowShortcuts) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"format-bold", "Ctrl+B"},      {"format-italic", "Ctrl+I"},
      {"format-underline", "Ctrl+U"}, {"format-strikethrough", "Ctrl+Shift+X"},
      {"format-code", "Ctrl+E"},      {"format-link", "Ctrl+K"},
  };
  // Looks for the shortcut inside the tooltip, so the wording around it may change with the
  // language.
  for (const auto& [name, shortcut] : cases)
    EXPECT_TRUE(bar->button(QString::fromLatin1(name))->toolTip().contains(QLatin1String(shortcut))) << name;
}

TEST_F(FormatBarTest, KeyboardShortcutsToggleStyles) {
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* attribute;
  };
  for (const Key& k : {Key{Qt::Key_B, Qt::ControlModifier, "bold"}, Key{Qt::Key_I, Qt::ControlModifier, "italic"},
                       Key{Qt::Key_U, Qt::ControlModifier, "underline"},
                       Key{Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier, "strikethrough"},
                       Key{Qt::Key_E, Qt::ControlModifier, "code"}}) {
    // Loaded afresh for every key; otherwise the styles would add up on the same text and the
    // second comparison would already find two attributes.
    load(page(para("abc")));
    select(0, 0, 0, 3);
    QTest::keyClick(editor.get(), k.key, k.modifiers);
    // The first piece is made a std::string because two C string pointers can't be joined with +.
    EXPECT_EQ(json(), page(styled(std::string(R"([{"insert":"abc","attributes":{")") + k.attribute + R"(":true}}])")))
        << k.attribute;
  }
}

TEST_F(FormatBarTest, InsertMenuCallsTheInsertFunction) {
  for (const auto& [value, kind] : {std::pair{"image", InsertKind::image}, std::pair{"file", InsertKind::file}}) {
    // Emptied in each round, so the comparison with a one-element vector also shows that the
    // choice called the function exactly once.
    inserted.clear();
    NoteMenu* menu = bar->openInsertMenu();
    ASSERT_EQ(menu->entries().size(), 2u);
    menu->choose(QString::fromLatin1(value));
    EXPECT_EQ(inserted, std::vector<InsertKind>{kind}) << value;
  }
}

TEST_F(FormatBarTest, EveryControlFitsTheEditorColumnOfADesktopWindowAndScrollsOnAPhone) {
  // The editor column of a 1280-pixel window: less the sidebar (264), the note list (340) and two dividers. At
  // 1000 pixels the note list is 320 wide and the sidebar hides, which leaves a little more.
  constexpr int kDesktopColumn = 1280 - 264 - 340 - 2;
  for (const char* language : {"ru", "en"}) {
    SCOPED_TRACE(language);
    // Set before the bars are built, so both are measured with the labels of this language; label
    // lengths differ between the two.
    AppSettings::instance().setLocale(QString::fromLatin1(language));
    // Nothing is chosen from the insert menu here, so the bar gets an empty insert function.
    EditorFormatBar wide(*editor, {});
    wide.alignWithText(40);
    wide.resize(kDesktopColumn, wide.height());
    wide.show();
    // Lets the pending layout run; positions read straight after show() could be those from before
    // the resize.
    QApplication::processEvents();
    // The button's own geometry is relative to its parent, so its corner is mapped to the bar
    // before its right edge is compared with the visible width.
    const QRect insert(wide.insertButton()->mapTo(&wide, QPoint(0, 0)), wide.insertButton()->size());
    EXPECT_LE(insert.right(), wide.viewport()->width()) << "row " << wide.widget()->sizeHint().width();
    EXPECT_EQ(insert.width(), wide.insertButton()->sizeHint().width()); // its label is whole
    EXPECT_EQ(wide.horizontalScrollBar()->maximum(), 0);

    EditorFormatBar narrow(*editor, {});
    narrow.alignWithText(16);
    narrow.resize(400, narrow.height());
    narrow.show();
    QApplication::processEvents();
    // At 400 pixels the row has to be wider than the view, which a scroll range above 0 shows. The
    // button width below rules out the other outcome, a row that fits because its buttons shrank.
    EXPECT_GT(narrow.horizontalScrollBar()->maximum(), 0);
    const VIconButton* bold = narrow.button(QStringLiteral("format-bold"));
    EXPECT_EQ(bold->width(), bold->sizeHint().width()); // scrolled, not squeezed
  }
  // The settings are a shared instance and the loop leaves them at "en", so the locale is set
  // again for the tests that run after this one.
  AppSettings::instance().setLocale(QStringLiteral("ru"));
}

struct LinkCase {
  const char* name;
  std::string before;
  int from, to;
  // Without a value the link is taken off the selection; at a collapsed caret nothing changes.
  std::optional<QString> address;
  std::string after;
  // Counted from the start of the first stored block, not from the start of the Qt document.
  int caretAfter;
};

class ApplyLinkTest : public FormatBarTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ApplyLinkTest, AddressOnSelectionGivesTheDocument) {
  const LinkCase& c = GetParam();
  load(page(c.before));
  select(0, c.from, 0, c.to);
  // textCursor() returns a copy, so the cursor that applyLink worked with is set back before the
  // editor's position is checked.
  QTextCursor cursor = editor->textCursor();
  applyLink(cursor, c.address);
  editor->setTextCursor(cursor);
  EXPECT_EQ(json(), page(c.after));
  EXPECT_EQ(editor->textCursor().position() - storedBlock(0).position(), c.caretAfter);
}

// RemoveFromSelection takes the link off "b" alone, so the linked run splits in three and the
// caret stays at 2. CaretInsertsTheAddress has no text to link, so the address itself goes in as
// linked text: from offset 1 the caret moves over its 12 characters to 13. RemoveKeepsOtherStyles
// shows that bold outlives the removal of a link that was not there.
INSTANTIATE_TEST_SUITE_P(
    Links, ApplyLinkTest,
    ::testing::Values(LinkCase{"SetOnSelection", para("abc"), 0, 3, QStringLiteral("https://a.io"), kLinkedAbc, 3},
                      LinkCase{"ReplaceOnSelection", kLinkedAbc, 0, 3, QStringLiteral("tel:1"),
                               styled(R"([{"insert":"abc","attributes":{"href":"tel:1"}}])"), 3},
                      LinkCase{"RemoveFromSelection", kLinkedAbc, 1, 2, std::nullopt,
                               styled(R"([{"insert":"a","attributes":{"href":"https://a.io"}},{"insert":"b"},)"
                                      R"({"insert":"c","attributes":{"href":"https://a.io"}}])"),
                               2},
                      LinkCase{"RemoveKeepsOtherStyles", kBoldAbc, 0, 3, std::nullopt, kBoldAbc, 3},
                      LinkCase{
                          "CaretInsertsTheAddress", para("ab"), 1, 1, QStringLiteral("https://x.io"),
                          styled(R"([{"insert":"a"},{"insert":"https://x.io","attributes":{"href":"https://x.io"}},)"
                                 R"({"insert":"b"}])"),
                          13},
                      LinkCase{"CaretWithoutAddressChangesNothing", kLinkedAbc, 1, 1, std::nullopt, kLinkedAbc, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormatBarTest, CurrentLinkIsTheRunUnderTheSelection) {
  // In block 0 the link covers offsets 2 to 4. The two edges count as outside for a collapsed
  // caret, while a selection from 1 to 3 reaches into the link and finds it.
  load(page(styled(R"([{"insert":"ab"},{"insert":"cd","attributes":{"href":"https://a.io"}}])") + "," + para("e")));
  const std::vector<std::tuple<int, int, int, int, std::optional<QString>>> cases = {
      {0, 3, 0, 3, QStringLiteral("https://a.io")}, // strictly inside the link
      {0, 2, 0, 2, std::nullopt},                   // at its start edge
      {0, 4, 0, 4, std::nullopt},                   // at its end edge
      {0, 1, 0, 3, QStringLiteral("https://a.io")}, // a selection overlapping it
      {0, 0, 0, 2, std::nullopt},                   // plain text only
      {0, 3, 1, 1, std::nullopt},                   // across two blocks
  };
  for (const auto& [fb, fo, tb, to, expected] : cases) {
    select(fb, fo, tb, to);
    EXPECT_EQ(currentLink(editor->textCursor()), expected) << fb << ":" << fo << "-" << tb << ":" << to;
  }
}

struct DialogCase {
  const char* name;
  std::string before;
  int from, to;
  QString typed;      // replaces the field's text, then Enter; empty: press `button` instead
  const char* button; // object name of the dialog button, when not typing
  std::string after;
};

class LinkDialogTest : public FormatBarTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(LinkDialogTest, DialogAnswerGivesTheDocument) {
  const DialogCase& c = GetParam();
  load(page(c.before));
  select(0, c.from, 0, c.to);
  // Taken from the editor after loading, so the check for "nothing changed" compares the editor's
  // output with its own earlier output.
  const std::string before = json();
  QTest::keyClick(editor.get(), Qt::Key_K, Qt::ControlModifier);
  QLineEdit* field = nullptr;
  // The dialog need not exist as soon as the key is handled, so events are processed until its
  // field turns up. The assertion is fatal because field is used right after it.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    field = editor->window()->findChild<QLineEdit*>(QStringLiteral("link-dialog-field"));
    return field != nullptr;
  }));
  EXPECT_EQ(field->placeholderText(), QStringLiteral("https://"));
  if (c.button == nullptr) {
    field->setText(c.typed);
    QTest::keyClick(field, Qt::Key_Return);
  } else {
    auto* button = editor->window()->findChild<VButton*>(QString::fromLatin1(c.button));
    ASSERT_NE(button, nullptr) << c.button;
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // An expected change is polled for, as it may arrive after the click or key has returned.
  // Polling can't show that nothing happens, since the condition would hold at once; those cases
  // wait a fixed 400 ms and then compare.
  if (c.after != c.before) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return json() == page(c.after); })) << json();
  } else {
    QTest::qWait(400);
    EXPECT_EQ(json(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, LinkDialogTest,
    ::testing::Values(
        DialogCase{"BareDomainAtCaretInsertsNormalisedLink", para("ab"), 2, 2, QStringLiteral("  x.io "), nullptr,
                   styled(R"([{"insert":"ab"},{"insert":"https://x.io","attributes":{"href":"https://x.io"}}])")},
        DialogCase{"MailAddressOnSelection", para("abc"), 0, 3, QStringLiteral("me@x.io"), nullptr,
                   styled(R"([{"insert":"abc","attributes":{"href":"mailto:me@x.io"}}])")},
        DialogCase{"RemoveOnSelectedLink", kLinkedAbc, 0, 3, {}, "link-dialog-remove", para("abc")},
        DialogCase{"RemoveAtCaretInsideLinkChangesNothing", kLinkedAbc, 1, 1, {}, "link-dialog-remove", kLinkedAbc},
        DialogCase{"CancelChangesNothing", para("abc"), 0, 3, {}, "link-dialog-cancel", para("abc")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenableUrl, OpensOnlyWebMailAndPhoneAddresses) {
  // An address without a scheme is read as a web address, so "a.io" opens as https; blank text
  // gives no URL at all.
  const std::vector<std::pair<QString, std::optional<QUrl>>> cases = {
      {"https://a.io/x", QUrl("https://a.io/x")},
      {"mailto:me@a.io", QUrl("mailto:me@a.io")},
      {"tel:+4412", QUrl("tel:+4412")},
      {"a.io", QUrl("https://a.io")},
      {"   ", std::nullopt},
  };
  for (const auto& [href, expected] : cases)
    EXPECT_EQ(openableUrl(href), expected) << href.toStdString();
  for (const QString& href : {QStringLiteral("file:///etc/passwd"), QStringLiteral("javascript:alert(1)")}) {
    const std::optional<QUrl> url = openableUrl(href);
    // Two answers are accepted: no URL, or one whose scheme has become https. A result that still
    // carries the file or javascript scheme fails.
    EXPECT_TRUE(!url || url->scheme() == QLatin1String("https")) << href.toStdString();
  }
}

} // namespace
} // namespace velmo::testing
