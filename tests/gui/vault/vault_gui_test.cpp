/*
 * Drives the sidebar and the note list with simulated keys, clicks and dialog answers, then checks
 * the widgets, the navigation state and the stored data. Both widgets share one session and one
 * nav, so an action in the sidebar can be checked in the list and the other way round. Tests seed
 * data through the session, act, and compare titles or texts looked up by object name. Search
 * results, rebuilt rows and dialogs arrive later and are awaited first; list contents are compared
 * straight after a navigation or a save, so those updates must stay synchronous.
 */
#include "core/ui/note_menu.h"
#include "core/ui/v_badge.h"
#include "core/ui/v_button.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_icon_button.h"
#include "core/ui/v_search_field.h"
#include "core/ui/v_toast.h"
#include "features/vault/fitted_line.h"
#include "features/vault/nav_row.h"
#include "features/vault/note_list.h"
#include "features/vault/note_list_model.h"
#include "features/vault/note_tile_delegate.h"
#include "features/vault/sync_status_line.h"
#include "features/vault/vault_sidebar.h"
#include "gui/tasks/tasks_gui_fixture.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>

namespace velmo::testing {
namespace {

Json docWith(const std::string& text) {
  // Keeps the structure of the empty document and swaps the delta of its first child for a single
  // insert. Line breaks in the text stay inside that one insert, which the preview test relies on.
  Json doc = Note::emptyDoc();
  doc["document"]["children"][0]["data"]["delta"] = Json::array({Json::object({{"insert", text}})});
  return doc;
}

// The sidebar and the note list side by side over one session, as on a desktop.
class VaultGuiTest : public TasksGuiTest {
protected:
  // The base fixture runs first because the widgets are built over its session, and nav is reset
  // before they exist so that they start from a clean section. The final wait matters as well:
  // visibility checks and mouse clicks need a window that is really on screen.
  void SetUp() override {
    TasksGuiTest::SetUp();
    nav.reset();
    auto* splitter = new QSplitter;
    sidebar = new VaultSidebar(*session, nav, session->sync(), {});
    list = new NoteList(*session, nav, AppSettings::instance(), {});
    splitter->addWidget(sidebar);
    splitter->addWidget(list);
    window.setCentralWidget(splitter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Creates the note in the session, fills in the local copy and saves that. The returned value is
  // this copy, so a test that wants the stored state after later changes asks the session by id.
  // With empty text the document stays as createNote made it.
  Note addNote(const QString& title, const std::string& text = {}, std::optional<QString> folderId = std::nullopt) {
    Note note = session->createNote(std::move(folderId));
    note.title = title;
    if (!text.empty()) note.doc = docWith(text);
    session->saveNote(note);
    return note;
  }

  // Saves twice: addNote stores the note without tags, and the second save adds them.
  Note addTagged(const QString& title, QStringList tags) {
    Note note = addNote(title);
    note.tags = std::move(tags);
    session->saveNote(note);
    return note;
  }

  // Reads the model row by row, so comparing with a list checks the order as well as the contents.
  // It says nothing about whether the view is visible; emptyStateShown covers the empty case.
  QStringList listed() const {
    QStringList titles;
    for (int row = 0; row < list->model().rowCount(); ++row)
      titles << list->model().index(row).data(Qt::DisplayRole).toString();
    return titles;
  }

  // Gives null when nothing has that name, and hidden children are found too. While a rebuild is
  // under way an old row may still carry the name, which is what shown() is for.
  template <class T> T* find(const QString& name) const { return window.findChild<T*>(name); }
  // The sidebar rebuilds its rows from scratch and deletes the old ones later: the one on screen, once the old ones
  // are gone.
  template <class T> T* shown(const QString& name) const {
    // The first call runs pending rebuilds, and the second sends the deferred deletions, which
    // processEvents leaves alone when no event loop is running. Without it a lookup could return a
    // row that is about to be deleted.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return find<T>(name);
  }

  // A missing label reads as an empty string, so a comparison with a non-empty text fails as an
  // ordinary expectation instead of crashing on null.
  QString text(const QString& name) const {
    auto* label = find<QLabel>(name);
    return label ? label->text() : QString();
  }

  // isVisible also needs the ancestors to be visible, so this holds only when the state is really
  // on screen and not merely created.
  bool emptyStateShown() const {
    auto* state = find<QWidget>(QStringLiteral("list-empty-state"));
    return state != nullptr && state->isVisible();
  }

  // Answers the open dialog: fills the name field (when there is one) and presses the button.
  void answerDialog(const QString& button, const std::optional<QString>& name = std::nullopt) {
    // The overlay may appear after the call that asks for it, hence the wait. An ASSERT in this
    // helper ends the helper alone; the calling test goes on with its next line.
    ASSERT_TRUE(waitUntil([this] { return window.findChild<VDialogOverlay*>() != nullptr; }));
    if (name) {
      auto* field = find<QLineEdit>(QStringLiteral("name-dialog-field"));
      ASSERT_NE(field, nullptr);
      field->setText(*name);
    }
    auto* press = find<VButton>(button);
    ASSERT_NE(press, nullptr);
    QTest::mouseClick(press, Qt::LeftButton);
    // Waits for the overlay to be deleted, not just hidden, because findChild sees hidden widgets
    // too. Otherwise the next answerDialog could take the old overlay for its own.
    ASSERT_TRUE(waitUntil([this] { return window.findChild<VDialogOverlay*>() == nullptr; }));
    // A condition that cannot hold turns waitUntil into a fixed pause of 30 ms that keeps the
    // event loop running, so whatever follows from the answer can settle.
    waitUntil([] { return false; }, 30);
  }

  // Neither pointer owns its widget: the splitter takes both as children and the window takes the
  // splitter.
  VaultSidebar* sidebar = nullptr;
  NoteList* list = nullptr;
};

// One note sits at each depth: no folder, parent, child. All notes therefore counts 3, while the
// parent lists just its own one and leaves out the note of its subfolder.
TEST_F(VaultGuiTest, AllNotesListsEveryFolderAndAFolderOnlyItsDirectNotes) {
  const Folder parent = session->createFolder(QStringLiteral("Parent"));
  const Folder child = session->createFolder(QStringLiteral("Child"), parent.id);
  addNote(QStringLiteral("top"));
  addNote(QStringLiteral("in parent"), {}, parent.id);
  addNote(QStringLiteral("in child"), {}, child.id);

  EXPECT_EQ(listed().size(), 3);
  nav.openSection(NotesSection::folder, parent.id);
  EXPECT_EQ(listed(), QStringList{"in parent"});
  EXPECT_EQ(text(QStringLiteral("list-title")), QStringLiteral("Parent"));
  // An id that matches no folder must give the fallback title and an empty list, not the rows of
  // the folder shown before.
  nav.openSection(NotesSection::folder, QStringLiteral("missing"));
  EXPECT_EQ(text(QStringLiteral("list-title")), QStringLiteral("Folder"));
  EXPECT_TRUE(emptyStateShown());
}

TEST_F(VaultGuiTest, SearchHeaderCountsResultsAndASpacesOnlyQueryStaysOnAllNotes) {
  addNote(QStringLiteral("Groceries"), "milk and bread");
  addNote(QStringLiteral("Travel"), "passport");
  auto* field = sidebar->searchField();

  // The spaces are typed as real keys, so the field does hold text; the section must still stay on
  // all notes and the query line hidden.
  QTest::keyClicks(field, QStringLiteral("   "));
  EXPECT_EQ(nav.section(), NotesSection::all);
  EXPECT_EQ(listed().size(), 2);
  EXPECT_FALSE(find<QLabel>(QStringLiteral("list-query"))->isVisible());

  // Without clearing, the three spaces would stay in front of the next word.
  field->clear();
  QTest::keyClicks(field, QStringLiteral("milk"));
  EXPECT_EQ(nav.section(), NotesSection::search);
  // Results are found on another thread and arrive a moment later.
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->foundQuery() == QStringLiteral("milk"); }));
  EXPECT_EQ(listed(), QStringList{"Groceries"});
  EXPECT_EQ(text(QStringLiteral("list-query")), QStringLiteral("Query: \"milk\" · found 1"));
  // The row shows where the word is: the fragment with the matched word marked.
  const NoteSummary* found = list->model().noteAt(0);
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->previewMarks.size(), 1);
  // A mark is a start and a length within the preview text, so cutting that range out must give
  // exactly the matched word.
  EXPECT_EQ(found->preview.mid(found->previewMarks[0].start, found->previewMarks[0].length), QStringLiteral("milk"));

  // The keys are added to the text already there, making "milkshake". Waiting for the full query
  // passes over results for the prefixes typed on the way.
  QTest::keyClicks(field, QStringLiteral("shake"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->foundQuery() == QStringLiteral("milkshake"); }));
  EXPECT_EQ(text(QStringLiteral("list-query")), QStringLiteral("Query: \"milkshake\" · found 0"));
  EXPECT_TRUE(emptyStateShown());

  // Escape in the field clears the search.
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(nav.section(), NotesSection::all);
  EXPECT_TRUE(field->text().isEmpty());

  // Ctrl+F from the list brings the caret back to the field with its text selected.
  QTest::keyClicks(field, QStringLiteral("milk"));
  list->view()->setFocus();
  // The shortcut goes to the window while the list has the focus, so the focus check below proves
  // that the caret moved.
  QTest::keySequence(&window, QKeySequence::Find);
  EXPECT_TRUE(field->hasFocus());
  EXPECT_EQ(field->selectedText(), QStringLiteral("milk"));
}

// The section's rows are kept while results are shown; what changed meanwhile must show once the field empties.
TEST_F(VaultGuiTest, NotesChangedWhileSearchingShowWhenTheFieldEmpties) {
  // Covers three kinds of change during a search: a new title, a note moved to the trash and a
  // note added. None of them is made through the list itself.
  Note renamed = addNote(QStringLiteral("Groceries"), "milk and bread");
  const Note trashed = addNote(QStringLiteral("Travel"), "passport");
  auto* field = sidebar->searchField();
  QTest::keyClicks(field, QStringLiteral("milk"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->foundQuery() == QStringLiteral("milk"); }));

  renamed.title = QStringLiteral("Shopping");
  session->saveNote(renamed);
  session->trashNote(*session->note(trashed.id));
  addNote(QStringLiteral("Added while searching"));
  QTest::keyClick(field, Qt::Key_Escape);
  ASSERT_EQ(nav.section(), NotesSection::all);
  // The newest change comes first: the added note was saved after the rename, so it stands above
  // "Shopping", and the trashed "Travel" is gone.
  EXPECT_EQ(listed(), (QStringList{"Added while searching", "Shopping"}));
  EXPECT_TRUE(list->view()->isVisible());

  // Unchanged rows come back as they were, also after a search that found nothing.
  QTest::keyClicks(field, QStringLiteral("nothing like it"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->foundQuery() == QStringLiteral("nothing like it"); }));
  EXPECT_TRUE(emptyStateShown());
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(listed(), (QStringList{"Added while searching", "Shopping"}));
  EXPECT_FALSE(emptyStateShown());
}

TEST_F(VaultGuiTest, SearchListsFoundTasksInAGroupOfTheirOwnAndATapOpensTheTaskCard) {
  addNote(QStringLiteral("Invoices"), "the invoice folder");
  // Four open tasks, one done task and one note all contain the word, six hits in total. The open
  // ones are overdue by a day, and the done one has no date.
  for (const char* title : {"Send invoice", "Invoice for March", "Check invoice total", "Print invoice"})
    addTask(QString::fromUtf8(title), QDate::currentDate().addDays(-1));
  addTask(QStringLiteral("Paid invoice"), std::nullopt, true);
  QTest::keyClicks(sidebar->searchField(), QStringLiteral("invoice"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->foundQuery() == QStringLiteral("invoice"); }));

  const NoteListModel& model = list->model();
  // Keeps the part of each automation id before its first dash, which leaves the kind of row and
  // drops the part that differs from row to row.
  const auto keys = [&] {
    QStringList shown;
    for (int row = 0; row < model.rowCount(); ++row)
      shown << model.index(row).data(NoteListModel::AutomationIdRole).toString().section(u'-', 0, 0);
    return shown;
  };
  // The group starts folded to its first tasks, then the notes follow under their own header.
  EXPECT_EQ(keys(), (QStringList{"group", "t", "t", "t", "group", "note"}));
  // The count covers the folded tasks too: 5 tasks and 1 note make 6. The model also has 6 rows
  // here, but those are 2 headers, 3 tasks and 1 note.
  EXPECT_EQ(text(QStringLiteral("list-query")), QStringLiteral("Query: \"invoice\" · found 6"));
  ASSERT_NE(model.foundTaskAt(1), nullptr);
  EXPECT_FALSE(model.foundTaskAt(1)->task.done);
  ASSERT_FALSE(model.foundTaskAt(1)->titleMarks.isEmpty());

  QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->view()->visualRect(model.index(0)).center());
  // Clicking the group header at row 0 unfolds the other two tasks: 2 headers, 5 tasks and 1 note
  // make 8 rows.
  ASSERT_TRUE(waitUntil([&] { return model.rowCount() == 8; }));
  // Row 0 is the header and the tasks fill rows 1 to 5, so row 5 holds the last of them.
  const TaskHit* last = model.foundTaskAt(5);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(last->task.done) << "done tasks come last";

  // Copies the task, because foundTaskAt hands out a pointer into the model and the title is still
  // needed after the click has been handled.
  const Task chosen = model.foundTaskAt(2)->task;
  QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->view()->visualRect(model.index(2)).center());
  ASSERT_TRUE(waitUntil([&] { return find<QLineEdit>(QStringLiteral("task-title")) != nullptr; }));
  EXPECT_EQ(find<QLineEdit>(QStringLiteral("task-title"))->text(), chosen.title);
  EXPECT_EQ(nav.section(), NotesSection::search) << "the results stay behind the card";
}

TEST_F(VaultGuiTest, AMisspeltQueryShowsTheResultsOfTheCorrectedOneAndSaysSo) {
  addNote(QStringLiteral("Groceries"), "milk and bread");
  auto* field = sidebar->searchField();
  QTest::keyClicks(field, QStringLiteral("grocereis"));
  // foundQuery holds the query as it was typed, not the corrected one, so the wait has to use the
  // misspelling. The query line below does the same.
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->foundQuery() == QStringLiteral("grocereis"); }));
  EXPECT_EQ(listed(), QStringList{"Groceries"});
  auto* correction = find<QLabel>(QStringLiteral("list-correction"));
  ASSERT_NE(correction, nullptr);
  EXPECT_TRUE(correction->isVisible());
  EXPECT_EQ(correction->text(), QStringLiteral("Showing results for \"groceries\""));
  EXPECT_EQ(text(QStringLiteral("list-query")), QStringLiteral("Query: \"grocereis\" · found 1"));

  field->clear();
  QTest::keyClicks(field, QStringLiteral("milk"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session->foundQuery() == QStringLiteral("milk"); }));
  // The label is hidden again once a query matches as typed; the same label object is checked, so
  // it must outlive the change of query.
  EXPECT_FALSE(correction->isVisible());
}

TEST_F(VaultGuiTest, EmptyTrashIsEnabledOnlyWhenTheTrashHoldsNotesOrTasks) {
  nav.openSection(NotesSection::trash);
  auto* empty = find<VButton>(QStringLiteral("list-empty-trash"));
  ASSERT_NE(empty, nullptr);
  // The trash starts empty, so the button must be off before a trashed task turns it on. No note
  // is trashed in this test, which shows that a task alone is enough.
  EXPECT_FALSE(empty->isActive());

  Task task = session->createTask(QStringLiteral("old chore"));
  session->trashTask(task);
  EXPECT_TRUE(empty->isActive());
  EXPECT_EQ(list->model().taskCount(), 1);

  QTest::mouseClick(empty, Qt::LeftButton);
  answerDialog(QStringLiteral("confirm-ok"));
  // The filter asks for trashed tasks whether done or not, so an empty answer means that no task
  // is left in the trash.
  EXPECT_TRUE(session->tasks({.includeDone = true, .trash = true}).isEmpty());
  EXPECT_FALSE(empty->isActive());
}

TEST_F(VaultGuiTest, DeletingTheShownFolderSwitchesToAllNotesAndAnotherFolderChangesNothing) {
  const Folder shownFolder = session->createFolder(QStringLiteral("Shown"));
  const Folder other = session->createFolder(QStringLiteral("Other"));
  nav.openSection(NotesSection::folder, shownFolder.id);

  // The call itself just opens the confirmation; the folder goes once the dialog is answered. The
  // unrelated folder is deleted first to show that the navigation stays where it was.
  sidebar->deleteFolder(other);
  answerDialog(QStringLiteral("confirm-ok"));
  EXPECT_EQ(nav.section(), NotesSection::folder);
  EXPECT_EQ(nav.folderId(), shownFolder.id);

  sidebar->deleteFolder(shownFolder);
  answerDialog(QStringLiteral("confirm-ok"));
  EXPECT_EQ(nav.section(), NotesSection::all);
  EXPECT_TRUE(session->folders().isEmpty());
}

TEST_F(VaultGuiTest, TagsSectionListsTagsByNameWithCountsOpensTheirNotesAndRenamesAndDeletesThemOnEveryNote) {
  addNote(QStringLiteral("untagged"));
  EXPECT_EQ(find<QWidget>(QStringLiteral("tags-heading")), nullptr) << "no section while no note has a tag";

  // The spellings "work" and "Work" differ on purpose: tags that differ in case alone count as one
  // tag and share one row.
  addTagged(QStringLiteral("older"), {"work"});
  addTagged(QStringLiteral("recent"), {"Work", "plans"});
  Note trashed = addTagged(QStringLiteral("trashed"), {"work"});
  session->trashNote(trashed);

  ASSERT_TRUE(waitUntil([&] { return shown<NavRow>(QStringLiteral("tag-Work")) != nullptr; }));
  QStringList tagRows;
  for (NavRow* row : sidebar->findChildren<NavRow*>())
    if (row->objectName().startsWith(QStringLiteral("tag-"))) tagRows << row->label();
  // Three facts in one comparison: both spellings give a single row, it reads "Work", and "plans"
  // stands before it. A case-sensitive order would put the capital W first.
  EXPECT_EQ(tagRows, (QStringList{"plans", "Work"}));
  EXPECT_EQ(shown<QLabel>(QStringLiteral("tag-count-Work"))->text(), QStringLiteral("2"))
      << "a trashed note is not counted";

  QTest::mouseClick(shown<NavRow>(QStringLiteral("tag-Work")), Qt::LeftButton, {}, QPoint(20, 10));
  EXPECT_EQ(nav.section(), NotesSection::tag);
  EXPECT_EQ(listed(), (QStringList{"recent", "older"}));
  EXPECT_EQ(text(QStringLiteral("list-title")), QStringLiteral("Work"));
  // Selecting the tag can rebuild the rows, so the row is looked up again on each try instead of
  // keeping a pointer that may be deleted.
  ASSERT_TRUE(waitUntil([&] {
    NavRow* row = shown<NavRow>(QStringLiteral("tag-Work"));
    return row != nullptr && row->isSelected();
  }));

  // A note made here carries the tag, so it shows in the list it was made from.
  QTest::mouseClick(find<VButton>(QStringLiteral("list-new")), Qt::LeftButton);
  // The two notes listed before plus the new one, which shows here only if it got the tag.
  EXPECT_EQ(listed().size(), 3);

  // The context menu of the row renames the tag on every note, the trashed one too, and the list follows.
  NavRow* row = shown<NavRow>(QStringLiteral("tag-Work"));
  // The event takes the position twice, in the row's own coordinates and in global ones; sendEvent
  // delivers it at once, so the menu can be looked up straight after.
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(20, 10), row->mapToGlobal(QPoint(20, 10)));
  QApplication::sendEvent(row, &click);
  auto* menu = find<NoteMenu>(QStringLiteral("tag-menu"));
  ASSERT_NE(menu, nullptr);
  menu->choose(QStringLiteral("rename"));
  // The spaces around the new name are there to check that it is trimmed: the stored tag below is
  // "Job".
  answerDialog(QStringLiteral("name-dialog-ok"), QStringLiteral("  Job "));
  EXPECT_EQ(session->note(trashed.id)->tags, QStringList{"Job"});
  EXPECT_EQ(nav.tag(), QStringLiteral("Job"));
  EXPECT_EQ(listed().size(), 3);
  ASSERT_TRUE(waitUntil([&] { return shown<NavRow>(QStringLiteral("tag-Job")) != nullptr; }));
  // Counts older, recent and the note made from the list. The trashed note was renamed as well but
  // stays out of the count.
  EXPECT_EQ(shown<QLabel>(QStringLiteral("tag-count-Job"))->text(), QStringLiteral("3"));

  // Deleting the shown tag takes it off every note and goes back to all notes; the notes stay.
  QTest::mouseClick(shown<VIconButton>(QStringLiteral("tag-menu-Job")), Qt::LeftButton);
  menu = find<NoteMenu>(QStringLiteral("tag-menu"));
  ASSERT_NE(menu, nullptr);
  menu->choose(QStringLiteral("delete"));
  answerDialog(QStringLiteral("confirm-ok"));
  EXPECT_EQ(nav.section(), NotesSection::all);
  // Only the deleted tag goes: "plans" on the recent note must survive with its count of 1.
  EXPECT_EQ(session->tags(), (QList<TagCount>{{"plans", 1}}));
  EXPECT_TRUE(session->note(trashed.id)->tags.isEmpty());
  // Untagged, older, recent and the new note are back in all notes, which makes 4; the trashed one
  // is not listed.
  EXPECT_EQ(listed().size(), 4);
  EXPECT_TRUE(waitUntil([&] { return shown<NavRow>(QStringLiteral("tag-Job")) == nullptr; }));
}

TEST_F(VaultGuiTest, TheToastAfterATagRenameOrDeletionSaysWhatHappenedAndItsUndoPutsTheTagsBack) {
  // The two notes spell the tag differently so that the undo has to restore each note's own
  // spelling, not one name for both.
  const Note older = addTagged(QStringLiteral("older"), {"work"});
  const Note recent = addTagged(QStringLiteral("recent"), {"Work", "plans"});
  nav.openTag(QStringLiteral("Work"));
  // Looks up the menu button through shown(), since an earlier rename or undo may have rebuilt the
  // rows.
  const auto chooseFromTagMenu = [&](const QString& tag, const QString& entry) {
    QTest::mouseClick(shown<VIconButton>(QStringLiteral("tag-menu-") + tag), Qt::LeftButton);
    auto* menu = find<NoteMenu>(QStringLiteral("tag-menu"));
    ASSERT_NE(menu, nullptr);
    menu->choose(entry);
  };
  // Takes a toast only if it is visible and offers an action, so a hidden one still among the
  // window's children does not count as an offered undo.
  const auto shownToast = [&]() -> VToast* {
    for (VToast* toast : window.findChildren<VToast*>())
      if (toast->isVisible() && toast->offersAction()) return toast;
    return nullptr;
  };

  ASSERT_TRUE(waitUntil([&] { return shown<VIconButton>(QStringLiteral("tag-menu-Work")) != nullptr; }));
  chooseFromTagMenu(QStringLiteral("Work"), QStringLiteral("rename"));
  answerDialog(QStringLiteral("name-dialog-ok"), QStringLiteral("Job"));
  ASSERT_EQ(session->note(older.id)->tags, QStringList{"Job"});
  VToast* toast = shownToast();
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->message(), QStringLiteral("Tag “Work” renamed in 2 notes"));
  QTest::mouseClick(toast->actionButton(), Qt::LeftButton);
  // Back to the small "work" of this note, although the row and the toast said "Work".
  EXPECT_EQ(session->note(older.id)->tags, QStringList{"work"});
  EXPECT_EQ(session->note(recent.id)->tags, (QStringList{"Work", "plans"}));
  EXPECT_EQ(nav.tag(), QStringLiteral("Work")) << "the list shows the tag it showed before";
  EXPECT_EQ(listed(), (QStringList{"recent", "older"}));
  EXPECT_EQ(shownToast(), nullptr) << "an undo is offered once";

  // By keys: Ctrl+Z on a sidebar row chooses the toast's Undo.
  chooseFromTagMenu(QStringLiteral("plans"), QStringLiteral("delete"));
  answerDialog(QStringLiteral("confirm-ok"));
  ASSERT_EQ(session->note(recent.id)->tags, QStringList{"Work"});
  ASSERT_NE(shownToast(), nullptr);
  EXPECT_EQ(shownToast()->message(), QStringLiteral("Tag “plans” deleted from 1 note"));
  // The deletion rebuilt the rows, so the row is fetched anew. The key goes to this row and not to
  // the toast, which shows that the shortcut works from the sidebar.
  NavRow* row = shown<NavRow>(QStringLiteral("tag-Work"));
  ASSERT_NE(row, nullptr);
  row->setFocus();
  QTest::keyClick(row, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(session->note(recent.id)->tags, (QStringList{"Work", "plans"}));
  EXPECT_EQ(shownToast(), nullptr);
}

TEST_F(VaultGuiTest, CreatingASubfolderExpandsItsParentAndCancelOrAnEmptyNameCreatesNothing) {
  const Folder parent = session->createFolder(QStringLiteral("Parent"));
  EXPECT_FALSE(sidebar->expandedFolders().contains(parent.id));

  sidebar->createFolder(parent.id);
  // Cancel must win even over a valid name in the field.
  answerDialog(QStringLiteral("name-dialog-cancel"), QStringLiteral("ignored"));
  sidebar->createFolder(parent.id);
  // A name made of spaces alone counts as empty, so pressing OK creates nothing either and the
  // parent remains the one folder.
  answerDialog(QStringLiteral("name-dialog-ok"), QStringLiteral("   "));
  EXPECT_EQ(session->folders().size(), 1);

  sidebar->createFolder(parent.id);
  answerDialog(QStringLiteral("name-dialog-ok"), QStringLiteral("  Child  "));
  ASSERT_EQ(session->folders().size(), 2);
  EXPECT_TRUE(sidebar->expandedFolders().contains(parent.id));
  // Stays a default folder if no subfolder is found, and the name check below then fails.
  Folder child;
  for (const Folder& f : session->folders())
    if (f.parentId == parent.id) child = f;
  EXPECT_EQ(child.name, QStringLiteral("Child"));
  EXPECT_TRUE(waitUntil([&] { return find<NavRow>(QStringLiteral("folder-") + child.id) != nullptr; }));
}

TEST_F(VaultGuiTest, TheFolderTreeWorksByKeysAlone) {
  const Folder parent = session->createFolder(QStringLiteral("Parent"));
  const Folder child = session->createFolder(QStringLiteral("Child"), parent.id);
  waitUntil([] { return false; }, 30); // the rows of earlier builds go
  window.activateWindow();
  // Qt reports a focus widget only for the active window, and the keys below go to that widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Looks the row up on each call, because expanding and collapsing rebuild the rows and a stored
  // pointer would go stale.
  const auto row = [this](const QString& id) { return find<NavRow>(QStringLiteral("folder-") + id); };
  const auto focusedName = [] {
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
  };
  // As a person types: the rebuilt rows are shown between two keys.
  const auto key = [this](Qt::Key k) {
    // Sends the key to whatever has the focus now, so the steps chain: if one key leaves the focus
    // in the wrong place, the following checks fail too.
    QTest::keyClick(QApplication::focusWidget(), k);
    waitUntil([] { return false; }, 20);
  };
  row(parent.id)->setFocus(Qt::TabFocusReason);

  // The walk starts at a closed parent: Right opens it, Right again enters the child, Left returns
  // to the parent, Left closes it, and Up leaves the tree.
  key(Qt::Key_Right);
  EXPECT_TRUE(sidebar->expandedFolders().contains(parent.id));
  EXPECT_EQ(focusedName(), QStringLiteral("folder-") + parent.id) << "the rebuilt row keeps the focus";
  key(Qt::Key_Right);
  EXPECT_EQ(focusedName(), QStringLiteral("folder-") + child.id) << "Right on an open folder goes to its child";
  key(Qt::Key_Left);
  EXPECT_EQ(focusedName(), QStringLiteral("folder-") + parent.id) << "Left on a child goes to its parent";
  key(Qt::Key_Left);
  EXPECT_FALSE(sidebar->expandedFolders().contains(parent.id));
  key(Qt::Key_Up);
  EXPECT_EQ(focusedName(), QStringLiteral("nav-tasks")) << "Up moves to the row above";

  // Queried after the last rebuild, so the interface belongs to the row on screen. The parent was
  // closed two keys earlier and still has a child, hence expandable and collapsed together.
  QAccessibleInterface* item = QAccessible::queryAccessibleInterface(row(parent.id));
  EXPECT_EQ(item->role(), QAccessible::TreeItem);
  EXPECT_TRUE(item->state().expandable);
  EXPECT_TRUE(item->state().collapsed);

  // F2 renames the focused folder.
  row(parent.id)->setFocus(Qt::TabFocusReason);
  key(Qt::Key_F2);
  answerDialog(QStringLiteral("name-dialog-ok"), QStringLiteral("Renamed"));
  bool renamed = false;
  // Matches by id as well as by name, so a new folder called "Renamed" would not pass for the old
  // one renamed.
  for (const Folder& f : session->folders())
    renamed = renamed || (f.id == parent.id && f.name == QStringLiteral("Renamed"));
  EXPECT_TRUE(renamed);

  // Ctrl+Shift+F makes a subfolder of the focused folder (Ctrl+Shift+N is the window's new task).
  row(parent.id)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
  answerDialog(QStringLiteral("name-dialog-ok"), QStringLiteral("Inner"));
  bool made = false;
  for (const Folder& f : session->folders())
    made = made || (f.parentId == parent.id && f.name == QStringLiteral("Inner"));
  EXPECT_TRUE(made);
}

TEST_F(VaultGuiTest, AnUnnamedFolderShowsUntitledInTheTreeAndItsEmptyNameAsTheListTitle) {
  const Folder unnamed = session->createFolder(QString());
  ASSERT_TRUE(waitUntil([&] { return find<NavRow>(QStringLiteral("folder-") + unnamed.id) != nullptr; }));
  // The row puts "Untitled" in place of an empty name, while the list title shows the name as
  // stored. An id without a folder is a different case and gives the title "Folder".
  EXPECT_EQ(find<NavRow>(QStringLiteral("folder-") + unnamed.id)->label(), QStringLiteral("Untitled"));
  nav.openSection(NotesSection::folder, unnamed.id);
  EXPECT_EQ(text(QStringLiteral("list-title")), QString());
}

TEST_F(VaultGuiTest, PreviewIsTheFirstNonEmptyLineAndATitleOnlyNoteHasOneLine) {
  // The first line is empty and the second holds spaces alone, so the preview must come from the
  // third, with its outer spaces cut off.
  addNote(QStringLiteral("with text"), "\n   \n  first words  \nsecond");
  addNote(QStringLiteral("title only"));
  const NoteListModel& model = list->model();
  // The title-only note was saved last and takes row 0, so the note with text is at row 1. Going
  // from the row to the id and back also checks rowOfNote.
  const NoteSummary* withText = model.noteAt(model.rowOfNote(model.index(1).data(NoteListModel::IdRole).toString()));
  ASSERT_NE(withText, nullptr);
  EXPECT_EQ(withText->title, QStringLiteral("with text"));
  EXPECT_EQ(withText->preview, QStringLiteral("first words"));

  auto* delegate = static_cast<NoteTileDelegate*>(list->view()->itemDelegate());
  QStyleOptionViewItem option;
  option.rect = QRect(0, 0, 320, 80);
  // Row 0 has no preview and gets the lower tile; row 1 has one and gets the taller. The view
  // needs both heights right to place rows of mixed kinds.
  EXPECT_EQ(delegate->sizeHint(option, model.index(0)).height(), NoteTileDelegate::kOneLineHeight);
  EXPECT_EQ(delegate->sizeHint(option, model.index(1)).height(), NoteTileDelegate::kTwoLineHeight);
}

TEST_F(VaultGuiTest, TodayBadgeCountsOpenTasksDueTodayOrEarlierAndDisappearsAtZero) {
  const QDate today = QDate::currentDate();
  // Two tasks for today and one overdue by two days make 3; the one due in three days must not
  // count.
  QList<Task> due = {session->createTask(QStringLiteral("a"), today),
                     session->createTask(QStringLiteral("b"), today.addDays(-2)),
                     session->createTask(QStringLiteral("c"), today)};
  session->createTask(QStringLiteral("later"), today.addDays(3));
  // A missing badge and one with an empty label both read as empty, so the check for zero accepts
  // either.
  const auto badge = [this]() -> QString {
    auto* b = find<VBadge>(QStringLiteral("nav-today-badge"));
    return b ? b->label() : QString();
  };
  EXPECT_TRUE(waitUntil([&] { return badge() == QStringLiteral("3"); }));
  for (const Task& task : due)
    session->toggleTask(task);
  EXPECT_TRUE(waitUntil([&] { return badge().isEmpty(); }));
}

TEST_F(VaultGuiTest, EverySyncStatusFitsWholeOnOneLineInTheDesktopSidebarAndTheDrawer) {
  const QDateTime at(QDate(2026, 3, 4), QTime(23, 58));
  const ApiException network(QStringLiteral("NETWORK"), QStringLiteral("down"), 0);
  const ApiException server(QStringLiteral("INTERNAL"), QStringLiteral("HTTP 500"), 500);
  // The three inputs of SyncStatusLine::of. The cases below are a sync in progress, a network
  // failure, a server failure, no sync so far and a finished sync.
  struct State {
    bool syncing;
    std::optional<ApiException> error;
    std::optional<QDateTime> lastSyncAt;
  };
  const State states[] = {{true, std::nullopt, at},
                          {false, network, at},
                          {false, server, at},
                          {false, std::nullopt, std::nullopt},
                          {false, std::nullopt, at}};
  auto* status = find<FittedLine>(QStringLiteral("sidebar-sync-status"));
  ASSERT_NE(status, nullptr);
  // Measured before any text is replaced; a status that wrapped onto a second line would change
  // this height.
  const int oneLine = status->height();
  for (const int width : {264, 300}) {
    sidebar->setFixedWidth(width);
    waitUntil([] { return false; }, 30);
    // English comes last, so the shared settings are left in the language whose texts the other
    // tests compare with.
    for (const char* language : {"ru", "en"}) {
      AppSettings::instance().setLocale(QString::fromLatin1(language));
      for (const State& s : states) {
        const QString text = SyncStatusLine::of(s.syncing, s.error, s.lastSyncAt).text;
        status->setText(text);
        SCOPED_TRACE(QStringLiteral("%1 at %2").arg(text).arg(width).toStdString());
        EXPECT_TRUE(status->showsWholeText());
        EXPECT_EQ(status->height(), oneLine);
        // Drawn smaller only where the sidebar is narrow, and never below a readable size.
        EXPECT_GE(status->shownFont().pixelSize(), 10);
        if (width == 300) {
          // At the wider width the text must fit without shrinking; at 264 anything from 10 pixels
          // up passes.
          EXPECT_EQ(status->shownFont().pixelSize(), 12);
        }
      }
    }
  }
}

TEST_F(VaultGuiTest, KeyboardMovesThroughTheListOpeningNotesAndDeleteTrashes) {
  const Note first = addNote(QStringLiteral("first"));
  const Note second = addNote(QStringLiteral("second"));
  // The most recently updated note comes first.
  ASSERT_EQ(listed(), (QStringList{"second", "first"}));
  // The focus reason stands for arriving with Tab, which must mark a starting row without opening
  // its note.
  list->view()->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(list->view()->currentIndex().row(), 0) << "the arrows start at the top";
  EXPECT_EQ(nav.noteId(), std::nullopt) << "passing through with Tab opens nothing";
  QTest::keyClick(list->view(), Qt::Key_Down);
  // The current row was already 0, so one Down lands on row 1, the older note, and moving there
  // opens it.
  EXPECT_EQ(nav.noteId(), first.id);
  QTest::keyClick(list->view(), Qt::Key_Up);
  EXPECT_EQ(nav.noteId(), second.id);
  QTest::keyClick(list->view(), Qt::Key_Down);
  EXPECT_EQ(nav.noteId(), first.id);

  QTest::keyClick(list->view(), Qt::Key_Delete);
  EXPECT_EQ(listed(), QStringList{"second"});
  // Delete moves the note to the trash: it is gone from the list but can still be read from the
  // session, now with a trash time.
  ASSERT_TRUE(session->note(first.id));
  EXPECT_TRUE(session->note(first.id)->trashedAt);

  QTest::keySequence(&window, QKeySequence::New);
  // The remaining note plus the new one. The new note stands at row 0 as the latest and is opened
  // right away.
  EXPECT_EQ(listed().size(), 2);
  EXPECT_EQ(nav.noteId(), list->model().index(0).data(NoteListModel::IdRole).toString());
}

TEST_F(VaultGuiTest, ListKeepsItsScrollPositionAndSelectionWhenASyncBringsNewNotes) {
  for (int i = 0; i < 60; ++i)
    addNote(QStringLiteral("note %1").arg(i));
  // Small enough that 60 notes do not fit, so there is a scroll position to keep.
  window.resize(1000, 500);
  waitUntil([] { return false; }, 30);
  const NoteListModel& model = list->model();
  const QString chosen = model.index(30).data(NoteListModel::IdRole).toString();
  nav.openNote(chosen);
  // Scrolls after opening the note, so that selecting it cannot move the view again. The chosen
  // row 30 lies a little below the top row 25.
  list->view()->scrollTo(model.index(25), QAbstractItemView::PositionAtTop);
  const QString topBefore = list->view()->indexAt(QPoint(1, 1)).data(NoteListModel::IdRole).toString();

  // Notes arriving from elsewhere are newer and so go in above everything the user sees.
  {
    // Writes straight to the store, past the session, and in one transaction. The list is told
    // once, by the signal after the commit, when all 100 notes can be read.
    LocalStore::Transaction transaction = session->store().transaction();
    for (int i = 0; i < 100; ++i) {
      Note note = Note::create();
      note.title = QStringLiteral("arrived %1").arg(i);
      session->store().saveNote(note);
    }
    transaction.commit();
  }
  emit session->changed();

  EXPECT_EQ(model.rowCount(), 160);
  // Compares ids, not row numbers, because 100 newer notes above push the chosen one from row 30
  // to row 130. The top of the view must likewise follow its note.
  EXPECT_EQ(list->view()->currentIndex().data(NoteListModel::IdRole).toString(), chosen);
  EXPECT_TRUE(list->view()->selectionModel()->isSelected(model.index(model.rowOfNote(chosen))));
  EXPECT_EQ(list->view()->indexAt(QPoint(1, 1)).data(NoteListModel::IdRole).toString(), topBefore);
}

} // namespace
} // namespace velmo::testing
