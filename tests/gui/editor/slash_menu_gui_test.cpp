/*
 * Types into the editor the way a user does and checks when the slash menu opens, what it lists
 * and what a chosen item does to the page. The tests load a small page as JSON, place the caret in
 * a block, type a slash with a filter, then look at the menu or compare the whole page JSON. The
 * item suite runs one sequence over a table of before and after pages. Menu labels depend on the
 * process-wide locale in AppSettings, so tests that compare labels set it first.
 */
#include "core/settings/app_settings.h"
#include "gui/editor/editor_gui_fixture.h"
#include "unit/document/document_samples.h"

#include <QTest>
#include <optional>

namespace velmo::testing {
namespace {

class SlashMenuTest : public EditorGuiTest {
protected:
  // Keeps the menu's row order, so comparing the result checks the order of the items as well as
  // their presence.
  QStringList shownLabels() const {
    QStringList labels;
    for (int row = 0; row < editor->slashMenu()->count(); ++row)
      labels.append(editor->slashMenu()->labelAt(row));
    return labels;
  }
};

TEST_F(SlashMenuTest, FiltersByKeywordsInBothLanguages) {
  AppSettings::instance().setLocale(QStringLiteral("en"));
  struct Case {
    QString filter;
    QStringList labels;
  };
  // The menu runs in English here, yet Russian filters find the same items. Keywords decide, not
  // just label text: "line" finds Divider, while "list" leaves out "To-do list" although that
  // label contains the word.
  const std::vector<Case> cases = {
      {"",
       {"Text", "Heading 1", "Heading 2", "Heading 3", "Bulleted list", "Numbered list", "To-do list", "Quote",
        "Code block", "Divider", "Table", "Image", "File"}},
      {"head", {"Heading 1", "Heading 2", "Heading 3"}},
      {"H2", {"Heading 2"}},
      {QStringLiteral("заголов"), {"Heading 1", "Heading 2", "Heading 3"}},
      {"list", {"Bulleted list", "Numbered list"}},
      {QStringLiteral("список"), {"Bulleted list", "Numbered list"}},
      {"task", {"To-do list"}},
      {"line", {"Divider"}},
      {QStringLiteral("фото"), {"Image"}},
      {"attach", {"File"}},
      {"h", {"Heading 1", "Heading 2", "Heading 3"}},
      {"zzz", {}},
  };
  for (const Case& c : cases) {
    // A fresh page for each filter; otherwise the text typed for the previous case would still be
    // in the paragraph.
    load(page(para()));
    caretAt(0, 0);
    type("/" + c.filter);
    // No match alone does not close the menu: "zzz" must leave it open with zero rows.
    ASSERT_TRUE(editor->slashMenuOpen()) << c.filter.toStdString();
    EXPECT_EQ(shownLabels(), c.labels) << c.filter.toStdString();
  }
}

TEST_F(SlashMenuTest, LabelsFollowTheLanguage) {
  AppSettings::instance().setLocale(QStringLiteral("ru"));
  load(page(para()));
  caretAt(0, 0);
  type("/code");
  EXPECT_EQ(shownLabels(), QStringList{QStringLiteral("Блок кода")});
  // The locale outlives the test, so it is put back. The check above is an EXPECT, so a failure
  // there still reaches this line.
  AppSettings::instance().setLocale(QStringLiteral("en"));
}

// Block numbers count in document order and include nested blocks and table cells, so a paragraph
// after a new table of four cells is block 4.
struct ItemCase {
  const char* name;
  std::string before;
  int block;
  QString filter;
  std::string after;
  int caretBlock;
};

class SlashItemTest : public SlashMenuTest, public ::testing::WithParamInterface<ItemCase> {};

// Comparing the full page also proves that the slash and the filter are gone, since no expected
// page contains them.
TEST_P(SlashItemTest, EnterRunsTheItemWithoutTheTypedFilter) {
  const ItemCase& c = GetParam();
  load(c.before);
  caretAtEnd(c.block);
  type("/" + c.filter);
  ASSERT_TRUE(editor->slashMenuOpen());
  QTest::keyClick(editor.get(), Qt::Key_Return);
  EXPECT_FALSE(editor->slashMenuOpen());
  EXPECT_EQ(json(), c.after);
  EXPECT_EQ(caretBlock(), c.caretBlock);
}

const std::string& kTable = test::kNewTableJson;

// An empty paragraph turns into the chosen block, while a block with text stays and gets the new
// one below: "h1" in an empty page leaves the caret in block 0, "h2" after "a" moves it to block
// 1. Code, divider and table are also followed by an empty paragraph.
INSTANTIATE_TEST_SUITE_P(
    Items, SlashItemTest,
    ::testing::Values(
        ItemCase{"TextAfterText", page(para("a")), 0, "text", page(para("a") + "," + para()), 1},
        ItemCase{"Heading1InEmpty", page(para()), 0, "h1", page(heading(1)), 0},
        ItemCase{"Heading2BelowText", page(para("a")), 0, "h2", page(para("a") + "," + heading(2)), 1},
        ItemCase{"Heading3InEmpty", page(para()), 0, "h3", page(heading(3)), 0},
        ItemCase{"Bulleted", page(para()), 0, "bullet", page(bullet()), 0},
        ItemCase{"Numbered", page(para()), 0, "number", page(R"({"type":"numbered_list","data":{"delta":[]}})"), 0},
        ItemCase{"Todo", page(para()), 0, "todo", page(todo(false)), 0},
        ItemCase{"Quote", page(para()), 0, "quote", page(R"({"type":"quote","data":{"delta":[]}})"), 0},
        // A code block takes the caret like the other text blocks, so what is typed next lands inside it.
        ItemCase{"CodeInEmpty", page(para()), 0, "code", page(code() + "," + para()), 0},
        ItemCase{"CodeBelowText", page(para("a")), 0, "code", page(para("a") + "," + code() + "," + para()), 1},
        ItemCase{"DividerInEmpty", page(para()), 0, "divider", page(kDividerJson + "," + para()), 1},
        ItemCase{"DividerBelowText", page(para("a")), 0, "divider", page(para("a") + "," + kDividerJson + "," + para()),
                 2},
        // The caret lands in the paragraph after the four cells.
        ItemCase{"TableInEmpty", page(para()), 0, "table", page(kTable + "," + para()), 4},
        ItemCase{"InsideHeading", page(heading(1, "h")), 0, "bullet", page(heading(1, "h") + "," + bullet()), 1}),
    [](const ::testing::TestParamInfo<ItemCase>& info) { return std::string(info.param.name); });

TEST_F(SlashMenuTest, KeyboardNavigationAndEscape) {
  load(page(para()));
  caretAt(0, 0);
  type("/head");
  // The first row starts selected, so Down, Down, Up goes from Heading 1 to 2, 3 and back to 2.
  QTest::keyClick(editor.get(), Qt::Key_Down);
  QTest::keyClick(editor.get(), Qt::Key_Down);
  QTest::keyClick(editor.get(), Qt::Key_Up);
  QTest::keyClick(editor.get(), Qt::Key_Return);
  EXPECT_EQ(json(), page(heading(2)));

  load(page(para()));
  caretAt(0, 0);
  type("/he");
  // Escape only dismisses the menu; the typed text stays in the paragraph.
  QTest::keyClick(editor.get(), Qt::Key_Escape);
  EXPECT_FALSE(editor->slashMenuOpen());
  EXPECT_EQ(json(), page(para("/he")));
}

TEST_F(SlashMenuTest, ClosesWhenTheSlashGoesOrNothingMatchesAfterASpace) {
  load(page(para()));
  caretAt(0, 0);
  type("/h");
  // The first Backspace removes the "h", the second the slash itself. That leaves the paragraph
  // empty for the next part.
  QTest::keyClick(editor.get(), Qt::Key_Backspace);
  QTest::keyClick(editor.get(), Qt::Key_Backspace);
  EXPECT_FALSE(editor->slashMenuOpen());
  type("/zz ");
  EXPECT_FALSE(editor->slashMenuOpen());
  EXPECT_EQ(json(), page(para("/zz ")));
}

TEST_F(SlashMenuTest, OnlyOpensInTextBlocksOutsideCodeAndTables) {
  // Position 0, 0 is inside the code block on the first page and in the first table cell on the
  // second.
  for (const std::string& doc : {page(code()), page(kTable + "," + para())}) {
    load(doc);
    caretAt(0, 0);
    type("/");
    EXPECT_FALSE(editor->slashMenuOpen()) << doc;
  }
  load(page(bullet("p", bullet())));
  // Block 1 is the bullet nested under "p", so depth alone does not stop the menu from opening.
  caretAt(1, 0);
  type("/");
  EXPECT_TRUE(editor->slashMenuOpen());
}

TEST_F(SlashMenuTest, ImageAndFileCallTheInsertFunction) {
  std::vector<InsertKind> asked;
  editor->setInsertHandler([&](InsertKind kind) { asked.push_back(kind); });
  for (const QString& filter : {QStringLiteral("image"), QStringLiteral("file")}) {
    load(page(para("a")));
    caretAtEnd(0);
    type("/" + filter);
    QTest::keyClick(editor.get(), Qt::Key_Return);
    // The typed filter is removed and no block is added: the editor leaves the insertion to the
    // handler.
    EXPECT_EQ(json(), page(para("a")));
  }
  EXPECT_EQ(asked, (std::vector<InsertKind>{InsertKind::image, InsertKind::file}));
}

} // namespace
} // namespace velmo::testing
