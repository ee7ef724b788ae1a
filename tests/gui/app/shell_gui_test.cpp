/*
 * Tests the main window of the notes app and the root screen that hosts it, on a session that
 * needs no service. The shell tests build a `NotesShell` of a chosen width over a shared session
 * and `NotesNav`, then change the navigation, resize the window or send real key and mouse events,
 * and check which regions exist, which objects survive and where the focus lands. The root tests
 * change the session's status or the settings and check which screen `VelmoNotesApp` shows.
 * Layouts, animations and deferred deletions need the event loop, so steps that depend on them
 * wait before checking.
 */
#include "app/editor_area.h"
#include "app/notes_shell.h"
#include "app/shell_drawer.h"
#include "app/velmo_notes_app.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/ui/v_button.h"
#include "features/vault/note_list_model.h"
#include "gui/app/app_gui_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace velmo::testing {
namespace {

// Members are destroyed in reverse order, so the shell goes before the `nav` and `session` it was
// built over. Keep `shell` declared last.
class ShellGuiTest : public AppGuiTest {
protected:
  void SetUp() override {
    nav.reset();
    session->set(NotesStatus::ready);
  }

  // A shown shell in a window of the given width.
  NotesShell& showShell(int width) {
    // The new shell is built before the assignment destroys the previous one, so in a loop two
    // shells briefly share `session` and `nav`. A test that must not have this calls
    // `shell.reset()` first.
    shell = std::make_unique<NotesShell>(*session, nav);
    shell->resize(width, 800);
    shell->show();
    // The condition never holds, so this simply waits out the 50 ms for the layout to settle.
    waitUntil([] { return false; }, 50);
    return *shell;
  }

  // Resizes the shell that already exists, unlike `showShell`, so a test can check what survives a
  // change of arrangement.
  void resizeTo(int width) {
    shell->resize(width, 800);
    waitUntil([] { return false; }, 50);
  }

  OfflineSession session;
  NotesNav nav;
  std::unique_ptr<NotesShell> shell;
};

TEST_F(ShellGuiTest, WideningFromTabletToDesktopSwapsDrawerForSidebarAndKeepsTheOpenNote) {
  nav.openNote(QStringLiteral("note-1"));
  NotesShell& s = showShell(1000);
  ASSERT_EQ(s.arrangement(), VLayout::tablet);
  EXPECT_EQ(s.sidebar(), nullptr);
  ASSERT_NE(s.noteList(), nullptr);
  EXPECT_EQ(s.noteList()->width(), NotesShell::kTabletListWidth);
  // `QPointer` turns null when its object is deleted. A plain pointer could still compare equal if
  // a rebuilt editor happened to get the same address, and the checks after the resize would pass
  // wrongly.
  const QPointer<EditorArea> editor = s.editorArea();
  ASSERT_TRUE(editor);
  const QPointer<QWidget> content = editor->content();

  resizeTo(1200);
  EXPECT_EQ(s.arrangement(), VLayout::desktop);
  ASSERT_NE(s.sidebar(), nullptr);
  EXPECT_TRUE(s.sidebar()->isVisible());
  EXPECT_EQ(s.sidebar()->width(), NotesShell::kSidebarWidth);
  EXPECT_EQ(s.noteList()->width(), NotesShell::kDesktopListWidth);
  EXPECT_EQ(s.editorArea(), editor.data());
  EXPECT_EQ(editor->content(), content.data());
  EXPECT_EQ(editor->noteId(), std::optional<QString>(QStringLiteral("note-1")));
}

TEST_F(ShellGuiTest, F6GoesRoundSidebarListAndEditorAndShiftF6Back) {
  nav.openNote(session->createNote().id);
  NotesShell& s = showShell(1280);
  // `QApplication::focusWidget()` reports focus only in the active window, so the key presses
  // below need this window active first.
  s.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
  const auto regionOfFocus = [&s]() -> QWidget* {
    // The cast gives the braced list a single element type, without which the loop does not
    // compile. Regions may be null, as the sidebar is below desktop width.
    for (QWidget* region : {s.sidebar(), s.noteList(), static_cast<QWidget*>(s.editorArea())})
      if (region != nullptr && region->isAncestorOf(QApplication::focusWidget())) return region;
    return nullptr;
  };
  const auto press = [&s](QKeyCombination key) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &s, key.key(), key.keyboardModifiers());
  };
  s.sidebar()->findChild<QLineEdit*>()->setFocus(Qt::OtherFocusReason);
  ASSERT_EQ(regionOfFocus(), s.sidebar());
  press(Qt::Key_F6);
  EXPECT_EQ(regionOfFocus(), s.noteList());
  press(Qt::Key_F6);
  EXPECT_EQ(regionOfFocus(), s.editorArea());
  press(Qt::Key_F6);
  EXPECT_EQ(regionOfFocus(), s.sidebar()) << "round again";
  // From the sidebar, the first region, going back wraps round to the editor, the last one.
  press(Qt::SHIFT | Qt::Key_F6);
  EXPECT_EQ(regionOfFocus(), s.editorArea());
}

TEST_F(ShellGuiTest, TodayReplacesListAndEditorButKeepsTheDesktopSidebar) {
  struct Case {
    int width;
    bool sidebar;
  };
  for (const Case& c : {Case{1280, true}, Case{400, false}, Case{800, false}}) {
    SCOPED_TRACE(c.width);
    // `nav` outlives each pass and would still be at `today` from the one before; the reset lets
    // every width see a real switch to that section.
    nav.reset();
    NotesShell& s = showShell(c.width);
    nav.openSection(NotesSection::today);
    ASSERT_NE(s.tasksView(), nullptr);
    EXPECT_TRUE(s.tasksView()->isVisible());
    EXPECT_EQ(s.noteList(), nullptr);
    EXPECT_EQ(s.editorArea(), nullptr);
    EXPECT_EQ(s.sidebar() != nullptr, c.sidebar);
    // Beside the sidebar the tasks view gives up the sidebar's width and one pixel more; at 400
    // and 800 nothing is subtracted and it fills the whole window.
    const int sidebarSpace = c.sidebar ? NotesShell::kSidebarWidth + 1 : 0;
    EXPECT_EQ(s.tasksView()->width(), c.width - sidebarSpace);
  }
}

// The note is opened before the shell is built, yet at 400 the list still takes the full width: an
// open note in `nav` does not by itself bring up an editor area on a phone.
TEST_F(ShellGuiTest, PhoneShowsTheNoteListAloneWithoutEditorArea) {
  nav.openNote(QStringLiteral("note-1"));
  NotesShell& s = showShell(400);
  EXPECT_EQ(s.arrangement(), VLayout::phone);
  ASSERT_NE(s.noteList(), nullptr);
  EXPECT_EQ(s.noteList()->width(), 400);
  EXPECT_EQ(s.editorArea(), nullptr);
}

TEST_F(ShellGuiTest, DrawerOpensWithSidebarAndClosesOnEscapeAndOutsideTap) {
  enum class Close { escape, outsideTap, desktopWidth };
  for (const Close how : {Close::escape, Close::outsideTap, Close::desktopWidth}) {
    SCOPED_TRACE(static_cast<int>(how));
    NotesShell& s = showShell(1000);
    s.openDrawer();
    ShellDrawer* drawer = s.drawer();
    // The panel has slid in fully once its x is 0. Only then do the click positions below fall
    // reliably inside or outside it.
    ASSERT_TRUE(waitUntil([&] { return drawer->panel()->x() == 0; }));
    ASSERT_TRUE(s.isDrawerOpen());
    ASSERT_NE(drawer->content(), nullptr);
    EXPECT_EQ(drawer->panel()->width(), ShellDrawer::kWidth);
    const QPointer<QWidget> content = drawer->content();
    switch (how) {
    case Close::escape:
      QTest::keyClick(drawer, Qt::Key_Escape);
      break;
    case Close::outsideTap:
      // With the panel at x 0, a point 100 pixels past its width lies on the uncovered part of the
      // drawer.
      QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(ShellDrawer::kWidth + 100, 300));
      break;
    case Close::desktopWidth:
      resizeTo(1300);
      break;
    }
    // The drawer counts as closed at once, but hiding it and deleting its content come later,
    // hence the wait. The drawer object itself must survive all three ways of closing, since
    // `drawer` is still used here.
    EXPECT_FALSE(s.isDrawerOpen());
    EXPECT_TRUE(waitUntil([&] { return !drawer->isVisible() && content.isNull(); }));
  }
}

TEST_F(ShellGuiTest, ATapInsideTheDrawerPanelKeepsItOpen) {
  NotesShell& s = showShell(1000);
  s.openDrawer();
  ASSERT_TRUE(waitUntil([&] { return s.drawer()->panel()->x() == 0; }));
  // The click is sent to the drawer itself, not to the panel under that point, so the drawer has
  // to judge by position.
  QTest::mouseClick(s.drawer(), Qt::LeftButton, {}, QPoint(100, 300));
  EXPECT_TRUE(s.isDrawerOpen());
}

TEST_F(ShellGuiTest, DesktopHasNoDrawer) {
  NotesShell& s = showShell(1280);
  s.openDrawer();
  EXPECT_FALSE(s.isDrawerOpen());
}

TEST_F(ShellGuiTest, PagesCoverTheShellUntilTheyCloseThemselves) {
  NotesShell& s = showShell(400);
  auto* page = new QWidget;
  s.pushPage(page);
  EXPECT_EQ(s.topPage(), page);
  EXPECT_EQ(page->geometry(), s.rect());
  // The page closes by deleting itself, with no call to the shell. `deleteLater` takes effect in
  // the event loop, so the shell drops the page only during the wait.
  page->deleteLater();
  EXPECT_TRUE(waitUntil([&] { return s.topPage() == nullptr; }));
}

// Sign-out deletes the main screen with whatever pages are open; the pages must go before the shell's own state.
TEST_F(ShellGuiTest, DeletingTheShellWithPagesOpenDeletesThePagesToo) {
  NotesShell& s = showShell(400);
  const QPointer<QWidget> first = new QWidget;
  const QPointer<QWidget> second = new QWidget;
  s.pushPage(first);
  s.pushPage(second);
  // No event loop runs between this and the checks, so the pages must be deleted within the
  // shell's destructor; a `deleteLater` there would fail the test. `s` dangles from here on.
  shell.reset();
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());
}

TEST_F(ShellGuiTest, NoteChangeBuildsANewEditorContent) {
  NotesShell& s = showShell(1280);
  const QPointer<QWidget> empty = s.editorArea()->content();
  nav.openNote(QStringLiteral("note-2"));
  // The new content is in place as soon as `openNote` returns, while the old one may be deleted a
  // little later.
  EXPECT_NE(s.editorArea()->content(), empty.data());
  EXPECT_TRUE(waitUntil([&] { return empty.isNull(); }));
  const QPointer<QWidget> editor = s.editorArea()->content();
  // Choosing a folder changes the section but not the open note, so the editor content must stay
  // the same object.
  nav.openSection(NotesSection::folder, QStringLiteral("f"));
  EXPECT_EQ(s.editorArea()->content(), editor.data());
}

TEST_F(ShellGuiTest, ANewNoteTakesTypingInItsTitleAtEveryWidth) {
  for (const int width : {1280, 400}) {
    SCOPED_TRACE(width);
    NotesShell& s = showShell(width);
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    QTest::keyClick(s.noteList(), Qt::Key_N, Qt::ControlModifier);
    // Looks up the focus afresh on each call. The object name is checked as well, because another
    // line edit, such as a search field, could hold the focus.
    const auto focusedTitle = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); };
    ASSERT_TRUE(
        waitUntil([&] { return focusedTitle() && focusedTitle()->objectName() == QStringLiteral("note-title"); }));
    QTest::keyClicks(focusedTitle(), QStringLiteral("Groceries"));
    EXPECT_EQ(focusedTitle()->text(), QStringLiteral("Groceries"));
    // The shell goes first, so that resetting `nav` does not drive a shell about to be replaced
    // and the next width starts without an old window.
    shell.reset();
    nav.reset();
  }
}

TEST_F(ShellGuiTest, ChoosingATaskSectionTakesTypingInTheAddFieldAtEveryWidth) {
  for (const int width : {1280, 400}) {
    SCOPED_TRACE(width);
    NotesShell& s = showShell(width);
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    QWidget* sidebar = s.sidebar();
    // At 400 there is no sidebar, so the same row is taken from the drawer's content once it has
    // slid in.
    if (sidebar == nullptr) {
      s.openDrawer();
      ASSERT_TRUE(waitUntil([&] { return s.drawer()->panel()->x() == 0; }));
      sidebar = s.drawer()->content();
    }
    auto* tasksRow = sidebar->findChild<QWidget*>(QStringLiteral("nav-tasks"));
    ASSERT_NE(tasksRow, nullptr);
    QTest::mouseClick(tasksRow, Qt::LeftButton);
    const auto focusedField = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); };
    ASSERT_TRUE(
        waitUntil([&] { return focusedField() && focusedField()->objectName() == QStringLiteral("task-add"); }));
    QTest::keyClicks(focusedField(), QStringLiteral("Milk"));
    EXPECT_EQ(focusedField()->text(), QStringLiteral("Milk"));

    // A view rebuilt for another width is not a section the user chose: the focus stays where it was.
    auto* elsewhere = new QLineEdit(&s);
    // A child added to a window already on screen stays hidden until shown, and a hidden widget
    // cannot take the focus.
    elsewhere->show();
    elsewhere->setFocus();
    // Each pass crosses to the other width, so the rebuild is checked both from desktop to phone
    // and back.
    resizeTo(width == 1280 ? 400 : 1280);
    EXPECT_EQ(QApplication::focusWidget(), elsewhere);
    shell.reset();
    nav.reset();
  }
}

// A note picked in the list keeps the arrows in the list; Enter, Tab or a typed character hands the keyboard to the
// note's text (at its start, as nothing was edited yet), the character typed there.
TEST_F(ShellGuiTest, TheKeyboardGoesFromTheListIntoTheOpenNote) {
  struct Case {
    const char* name;
    Qt::Key key;
    QString firstBlock;
  };
  const std::vector<Case> cases = {
      {"enter", Qt::Key_Return, QStringLiteral("second")},
      {"tab", Qt::Key_Tab, QStringLiteral("second")},
      {"character", Qt::Key_X, QStringLiteral("xsecond")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The note created last is expected in row 0, so the list reads "first", "second" and one
    // press of Down opens "second".
    for (const char* text : {"second", "first"}) {
      Note note = session->createNote(std::nullopt);
      note.doc = Json::parse(std::string(R"({"document":{"type":"page","children":[{"type":"paragraph","data":)"
                                         R"({"delta":[{"insert":")") +
                             text + R"("}]}}]}})");
      session->saveNote(note);
    }
    NotesShell& s = showShell(1280);
    s.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    auto* list = s.noteList()->findChild<QListView*>(QStringLiteral("list-view"));
    ASSERT_NE(list, nullptr);
    // Item views take mouse events on their viewport, and `visualRect` is in viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(QApplication::focusWidget(), list) << "arrows stay in the list";
    // Moving the current row is enough to open its note; no Enter is needed.
    EXPECT_EQ(nav.noteId(), std::optional<QString>(list->currentIndex().data(NoteListModel::IdRole).toString()));

    QTest::keyClick(list, c.key);
    auto* body = qobject_cast<QTextEdit*>(QApplication::focusWidget());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->objectName(), QStringLiteral("note-body"));
    EXPECT_EQ(body->document()->firstBlock().text(), c.firstBlock);
    // Subtracting the 6 letters of "second" gives the expected caret: 6 - 6 = 0 after Enter or
    // Tab, which type nothing, and 7 - 6 = 1 after X, just behind the typed character.
    EXPECT_EQ(body->textCursor().position(), c.firstBlock.size() - QStringLiteral("second").size());
    shell.reset();
    nav.reset();
    // The session is shared by all cases; without this the second case would start with four notes
    // instead of its own two.
    for (const NoteSummary& row : session->notes())
      session->deleteNoteForever(*session->note(row.id));
  }
}

class RootGuiTest : public AppGuiTest {
protected:
  // The settings are a process-wide singleton, so a language left at "en" would leak into later
  // tests. The root is local to each test body and already gone here, so no screen is rebuilt.
  void TearDown() override { AppSettings::instance().setLocale(QStringLiteral("ru")); }
  OfflineSession session;
  NotesNav nav;
};

TEST_F(RootGuiTest, ShowsTheScreenOfTheStatusAndFadesBetweenKinds) {
  VelmoNotesApp root(*session, nav, AppSettings::instance());
  root.resize(1000, 700);
  root.show();
  ASSERT_EQ(root.screen()->objectName(), QStringLiteral("loading-screen"));

  struct Step {
    NotesStatus status;
    const char* screen;
  };
  // `signedOut` comes twice, so that leaving the shell for the sign-in screen is covered too.
  for (const Step& step :
       {Step{NotesStatus::signedOut, "sign-in-screen"}, Step{NotesStatus::createVault, "create-vault-screen"},
        Step{NotesStatus::unlock, "unlock-screen"}, Step{NotesStatus::ready, "notes-shell"},
        Step{NotesStatus::signedOut, "sign-in-screen"}}) {
    session->set(step.status);
    EXPECT_EQ(root.screen()->objectName(), QString::fromLatin1(step.screen));
    EXPECT_TRUE(root.isFading());
    // The fade must end before the next step, or `isFading()` there could be true because of this
    // one.
    EXPECT_TRUE(waitUntil([&] { return !root.isFading(); }, 1000));
  }

  // The same status again keeps the screen.
  const QPointer<QWidget> shown = root.screen();
  session->set(NotesStatus::signedOut);
  EXPECT_EQ(root.screen(), shown.data());
  EXPECT_FALSE(root.isFading());
}

TEST_F(RootGuiTest, ALanguageSwitchBuildsTheScreenAgainButOtherSettingsDoNot) {
  AppSettings::instance().setLocale(QStringLiteral("ru"));
  session->set(NotesStatus::signedOut);
  VelmoNotesApp root(*session, nav, AppSettings::instance());
  root.show();
  const QPointer<QWidget> russian = root.screen();
  AppSettings::instance().setReminders(false);
  EXPECT_EQ(root.screen(), russian.data());
  AppSettings::instance().setLocale(QStringLiteral("en"));
  EXPECT_NE(root.screen(), russian.data());
  EXPECT_EQ(root.screen()->objectName(), QStringLiteral("sign-in-screen"));
  // A new object alone would not prove the switch; the label shows that the rebuilt screen uses
  // the new language.
  EXPECT_EQ(root.screen()->findChild<VButton*>(QStringLiteral("sign-in-button"))->label(),
            QStringLiteral("Sign in with Velmo ID"));
}

} // namespace
} // namespace velmo::testing
