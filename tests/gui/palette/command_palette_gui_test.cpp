/*
 * Tests the command palette inside a whole shell over an offline session: keys open it, typing
 * filters its rows, and Return is checked mostly by where the shared navigation state ends up. The
 * fixture fills the session, then creates the shell on demand so that a test can change data or
 * language first, and waits for the palette's index before keys are sent. Opening, closing and
 * navigation may finish later through the event loop, so the tests wait between such steps.
 * Several titles share the word "plan", which lets one query show both ranking and filtering by
 * kind.
 */
#include "app/notes_shell.h"
#include "app/shell_palette.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_search_field.h"
#include "features/palette/command_palette.h"
#include "features/palette/palette_index.h"
#include "features/palette/palette_result_model.h"
#include "gui/app/app_gui_fixture.h"
#include "support/named_widgets.h"

#include <QApplication>
#include <QListView>
#include <QTest>
#include <QTextEdit>
#include <stdexcept>

namespace velmo::testing {
namespace {

// Holds three notes, a task and a folder. The shell refers to the session and the navigation and
// is declared after them, so it is destroyed first.
class CommandPaletteTest : public AppGuiTest {
protected:
  void SetUp() override {
    // The settings object is shared by the whole process, so the language is set again for each
    // test.
    AppSettings::instance().setLocale(QStringLiteral("en"));
    nav.reset();
    session->set(NotesStatus::ready);
    groceries = addNote("Groceries");
    plan = addNote("Weekly plan");
    addNote("Plan for May");
    Task task = session->createTask(QStringLiteral("Plan the trip"));
    tripTask = task.id;
    plansFolder = session->createFolder(QStringLiteral("Plans")).id;
  }

  void TearDown() override {
    shell.reset();
    // A condition that never holds makes this a plain 50 ms pause, letting work the shell left
    // behind run while the session and the navigation still exist.
    waitUntil([] { return false; }, 50);
  }

  QString addNote(const char* title) {
    Note note = session->createNote();
    note.title = QString::fromUtf8(title);
    session->saveNote(note);
    return note.id;
  }

  NotesShell& showShell(int width = 1280) {
    shell = std::make_unique<NotesShell>(*session, nav);
    shell->resize(width, 800);
    shell->show();
    // Without a ready index, a query typed at once could miss entries.
    EXPECT_TRUE(waitUntil([this] { return shell->palette().index().isReady(); }));
    return *shell;
  }

  // The palette on screen (not one fading out), or null.
  CommandPalette* palette() const {
    for (auto* overlay : shell->findChildren<VDialogOverlay*>()) {
      if (overlay->isClosing()) continue;
      if (auto* found = overlay->findChild<CommandPalette*>()) return found;
    }
    return nullptr;
  }

  // Keys go where the focus is, as they would from the keyboard; with no focus, to the shell.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : shell.get(), key, modifiers);
  }

  CommandPalette& pressForPalette(Qt::Key key) {
    press(key);
    // Thrown rather than asserted: the test stops there with the failure instead of using a missing palette.
    if (!waitUntil([this] { return palette() != nullptr; })) throw std::runtime_error("the palette did not open");
    return *palette();
  }

  static QStringList rows(const CommandPalette& p) {
    QStringList out;
    const PaletteResultModel& model = p.model();
    for (int row = 0; row < model.rowCount(); ++row)
      out << model.rowAt(row)->title;
    return out;
  }

  static void type(CommandPalette& p, const QString& text) {
    // Each query starts from an empty field; otherwise "zzzz" after "plan" would search for
    // "planzzzz".
    p.field()->clear();
    test::typeText(p.field(), text);
  }

  bool closed() {
    // True as soon as the overlay starts to close, because palette() skips closing ones; the
    // widget itself may still exist.
    return waitUntil([this] { return palette() == nullptr; });
  }

  OfflineSession session;
  NotesNav nav;
  std::unique_ptr<NotesShell> shell;
  QString groceries;
  QString plan;
  QString tripTask;
  QString plansFolder;
};

TEST_F(CommandPaletteTest, CtrlKOpensFromATextFieldAndTheKeyboardAloneOpensANote) {
  NotesShell& s = showShell();
  auto* search = test::findVisible<QLineEdit>(s, "sidebar-search");
  ASSERT_NE(search, nullptr);
  search->setFocus();
  CommandPalette& p = pressForPalette(Qt::Key_K);
  EXPECT_TRUE(p.field()->hasFocus());
  EXPECT_TRUE(search->text().isEmpty()) << "the field under the palette saw no key";
  // Without a query: the commands, each with its keys, then the latest notes.
  const QStringList empty = rows(p);
  ASSERT_FALSE(empty.isEmpty());
  EXPECT_EQ(empty.first(), QStringLiteral("New note"));
  EXPECT_EQ(p.model().rowAt(0)->shortcut, QKeySequence(Qt::CTRL | Qt::Key_N).toString(QKeySequence::NativeText));
  EXPECT_TRUE(empty.contains(QStringLiteral("Groceries")));

  // Notes, folders and tasks all answer; the best match leads.
  type(p, QStringLiteral("plan"));
  const QStringList found = rows(p);
  // Only the first two places are fixed; the other matches may come in any order after them.
  EXPECT_EQ(found.mid(0, 2), (QStringList{"Plans", "Plan for May"}));
  EXPECT_TRUE(found.contains(QStringLiteral("Plan the trip")));
  EXPECT_TRUE(found.contains(QStringLiteral("Weekly plan")));

  // The letters g, r, c, r occur in this order in "Groceries" but not side by side, so a plain
  // substring search would find nothing.
  type(p, QStringLiteral("grcr"));
  EXPECT_EQ(rows(p).value(0), QStringLiteral("Groceries"));
  // Down and Up must cancel out, since Return is then expected to open the first row.
  QTest::keyClick(p.field(), Qt::Key_Down);
  QTest::keyClick(p.field(), Qt::Key_Up);
  QTest::keyClick(p.field(), Qt::Key_Return);
  ASSERT_TRUE(closed());
  EXPECT_TRUE(waitUntil([&] { return nav.noteId() == groceries; }));
}

TEST_F(CommandPaletteTest, CtrlPGoesToNotesOnlyAndEscapeClosesWithoutAChange) {
  NotesShell& s = showShell();
  s.setFocus();
  CommandPalette& p = pressForPalette(Qt::Key_P);
  type(p, QStringLiteral("plan"));
  const PaletteResultModel& model = p.model();
  // These are "Weekly plan" and "Plan for May"; the folder "Plans" and the task "Plan the trip"
  // match the text too but are not notes.
  ASSERT_EQ(model.rowCount(), 2);
  for (int row = 0; row < model.rowCount(); ++row)
    EXPECT_EQ(model.rowAt(row)->kind, PaletteKind::note);
  type(p, QStringLiteral("zzzz"));
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_NE(test::findVisible(p, "palette-empty"), nullptr);
  QTest::keyClick(p.field(), Qt::Key_Escape);
  ASSERT_TRUE(closed());
  EXPECT_FALSE(nav.noteId().has_value());
}

TEST_F(CommandPaletteTest, FoldersTasksAndCommandsLeadWhereTheyBelong) {
  NotesShell& s = showShell();
  s.setFocus();
  // A pointer, so that it can be set again for each palette opened below; the previous one is not
  // used after closed().
  CommandPalette* p = &pressForPalette(Qt::Key_K);
  type(*p, QStringLiteral("plans"));
  QTest::keyClick(p->field(), Qt::Key_Return);
  ASSERT_TRUE(closed());
  ASSERT_TRUE(waitUntil([&] { return nav.section() == NotesSection::folder; }));
  EXPECT_EQ(nav.folderId(), plansFolder);

  p = &pressForPalette(Qt::Key_K);
  type(*p, QStringLiteral("trip"));
  QTest::keyClick(p->field(), Qt::Key_Return);
  ASSERT_TRUE(closed());
  ASSERT_TRUE(waitUntil([&] { return nav.section() == NotesSection::tasks; }));
  ASSERT_TRUE(waitUntil([&] { return palette() == nullptr && s.findChild<VDialogOverlay*>() != nullptr; }))
      << "the task's card opens";
  s.findChild<VDialogOverlay*>()->dismiss();
  // The next Ctrl+K must find the shell without a dialog over it.
  ASSERT_TRUE(waitUntil([&] { return s.findChild<VDialogOverlay*>() == nullptr; }));

  p = &pressForPalette(Qt::Key_K);
  type(*p, QStringLiteral("all notes"));
  EXPECT_EQ(p->model().rowAt(0)->kind, PaletteKind::command);
  QTest::keyClick(p->field(), Qt::Key_Return);
  ASSERT_TRUE(closed());
  EXPECT_TRUE(waitUntil([&] { return nav.section() == NotesSection::all; }));

  // The same commands by their own keys, without the palette.
  press(Qt::Key_3);
  EXPECT_TRUE(waitUntil([&] { return nav.section() == NotesSection::tasks; }));
  press(Qt::Key_4);
  EXPECT_TRUE(waitUntil([&] { return nav.section() == NotesSection::trash; }));
}

TEST_F(CommandPaletteTest, NoteCommandsNeedAnOpenNoteAndActOnIt) {
  NotesShell& s = showShell();
  // Asks for the commands afresh on every call, so the same lambda shows the change once a note is
  // open.
  const auto commandIds = [&s] {
    QStringList ids;
    for (const PaletteCommand& c : s.palette().commands()) {
      if (c.available) ids << c.id;
    }
    return ids;
  };
  EXPECT_FALSE(commandIds().contains(QStringLiteral("pin-note")));
  nav.openNote(plan);
  // The note commands may appear some time after openNote(), hence the wait; the two checks after
  // it rely on them appearing together.
  ASSERT_TRUE(waitUntil([&] { return commandIds().contains(QStringLiteral("pin-note")); }));
  EXPECT_TRUE(commandIds().contains(QStringLiteral("move-note")));
  EXPECT_TRUE(commandIds().contains(QStringLiteral("export-note")));

  s.setFocus();
  CommandPalette& p = pressForPalette(Qt::Key_K);
  type(p, QStringLiteral("pin note"));
  EXPECT_EQ(rows(p).value(0), QStringLiteral("Pin note"));
  QTest::keyClick(p.field(), Qt::Key_Return);
  // The summary can be dereferenced because SetUp() stored this note.
  ASSERT_TRUE(waitUntil([&] { return session->noteSummary(plan)->pinned; }));
  // Its title follows the state.
  for (const PaletteCommand& c : s.palette().commands()) {
    if (c.id == QStringLiteral("pin-note")) {
      EXPECT_EQ(c.title, QStringLiteral("Unpin note"));
    }
  }
}

TEST_F(CommandPaletteTest, TheIndexFollowsChangesAndALinkKeepsCtrlKInASelection) {
  NotesShell& s = showShell();
  // Added after the index was ready, so finding it shows that a live index picks up new notes.
  const QString fresh = addNote("Quarterly report");
  ASSERT_TRUE(waitUntil([&] {
    for (const PaletteEntry& e : *s.palette().index().entries()) {
      if (e.id == fresh) return true;
    }
    return false;
  }));

  auto* editor = new QTextEdit(&s);
  editor->setPlainText(QStringLiteral("some text"));
  editor->show();
  editor->setFocus();
  editor->selectAll();
  press(Qt::Key_K);
  // Nothing signals that a palette did not open, so the test gives it 50 ms to appear.
  waitUntil([] { return false; }, 50);
  EXPECT_EQ(palette(), nullptr) << "with a selection Ctrl+K stays the editor's";
  // With the selection gone, the same key in the same editor has to open the palette.
  QTextCursor cursor = editor->textCursor();
  cursor.clearSelection();
  editor->setTextCursor(cursor);
  CommandPalette& p = pressForPalette(Qt::Key_K);
  type(p, QStringLiteral("quarterly"));
  EXPECT_EQ(rows(p).value(0), QStringLiteral("Quarterly report"));
}

TEST_F(CommandPaletteTest, RussianTextsAndMatchingInRussian) {
  AppSettings::instance().setLocale(QStringLiteral("ru"));
  const QString recipes = addNote("Рецепты на ёлку");
  NotesShell& s = showShell();
  s.setFocus();
  CommandPalette& p = pressForPalette(Qt::Key_K);
  EXPECT_EQ(rows(p).value(0), QStringLiteral("Новая заметка"));
  // Typed with "е" where the title has "ё", and the match starts at the title's last word, not at
  // its beginning.
  type(p, QStringLiteral("елк"));
  EXPECT_EQ(rows(p).value(0), QStringLiteral("Рецепты на ёлку"));
  QTest::keyClick(p.field(), Qt::Key_Return);
  ASSERT_TRUE(closed());
  EXPECT_TRUE(waitUntil([&] { return nav.noteId() == recipes; }));
  // Put back because the settings outlive the test.
  AppSettings::instance().setLocale(QStringLiteral("en"));
}

} // namespace
} // namespace velmo::testing
