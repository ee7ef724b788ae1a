/*
 * Drives the task card inside a shown window: each test opens it over a stored task, works its
 * buttons and pickers by object name, then compares the card's working copies with what the
 * session holds. Edits stay in the card until Save writes them; closing the card or moving the
 * task to trash drops them. Pickers open as further overlays above the card and hand their result
 * back to it. Overlays come and go over time, so the tests wait between steps, and reopening a
 * card needs the previous one gone first.
 */
#include "core/ui/v_button.h"
#include "core/ui/v_dialog.h"
#include "features/tasks/due_pickers.h"
#include "features/tasks/note_picker.h"
#include "features/tasks/show_task_card.h"
#include "features/tasks/task_card.h"
#include "gui/tasks/tasks_gui_fixture.h"

#include <QCalendarWidget>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTimeEdit>

namespace velmo::testing {
namespace {

// Read once at start-up, so the expected dates here are all measured from the same day.
const QDate kToday = QDate::currentDate();

class TaskCardTest : public TasksGuiTest {
protected:
  // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no clicks are sent to a
  // window that never appeared.
  void SetUp() override {
    TasksGuiTest::SetUp();
    window.setCentralWidget(new QWidget);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // ASSERT cannot be used in a function that returns a value, so a timeout is only recorded here
  // and the result may then be null.
  TaskCard* open(const Task& task) {
    showTaskCard(&window, task, *session, nav);
    EXPECT_TRUE(waitUntil([this] { return topOverlay() != nullptr && card() != nullptr; }));
    return card();
  }
  // Finds the card for as long as the widget exists, even while its overlay is already closing.
  TaskCard* card() const { return window.findChild<TaskCard*>(); }
  // The overlay opened last (a picker above the card).
  VDialogOverlay* topOverlay() const {
    // Walks the children from the newest back and skips overlays on their way out, so a picker
    // that is closing does not hide the card's overlay beneath it.
    const QList<VDialogOverlay*> overlays = window.findChildren<VDialogOverlay*>();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
      if (!(*it)->isClosing()) return *it;
    }
    return nullptr;
  }
  template <class W> W* find(const QString& name) const { return window.findChild<W*>(name); }
  // The ASSERT returns from this helper only: a missing widget is recorded as a failure, but the
  // calling test goes on.
  void click(const QString& name) const {
    auto* widget = find<QWidget>(name);
    ASSERT_NE(widget, nullptr) << name.toStdString();
    QTest::mouseClick(widget, Qt::LeftButton);
  }
  // Turns true as soon as the last overlay starts closing, which can be before the card is
  // destroyed. Wait for card() to be null before opening another one, or findChild may return the
  // old card.
  bool closed() const { return card() == nullptr || topOverlay() == nullptr; }
};

TEST_F(TaskCardTest, OnlySaveWritesTheWorkingCopies) {
  const Task original = addTask(QStringLiteral("Call Anna"), std::nullopt);
  struct Edit {
    const char* name;
    QString title;
    QString details;
    QString wantTitle;
    std::optional<QString> wantDetails;
  };
  // Outer spaces are cut on saving. Text of spaces alone gives an empty title, but details become
  // nullopt, not an empty string.
  const Edit edits[] = {
      {"trimmed", QStringLiteral("  Call Anna back  "), QStringLiteral("  about Friday "), "Call Anna back",
       QStringLiteral("about Friday")},
      {"blank", QStringLiteral("   "), QStringLiteral("  "), "", std::nullopt},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    // Closing discards everything.
    TaskCard* c = open(*findTask(original.id));
    find<QLineEdit>(QStringLiteral("task-title"))->setText(edit.title);
    c->setWorkingPriority(TaskPriority::high);
    c->setWorkingTime(QTime(18, 30));
    click(QStringLiteral("task-close"));
    ASSERT_TRUE(waitUntil([this] { return closed(); }));
    EXPECT_EQ(findTask(original.id)->title, QStringLiteral("Call Anna"));
    EXPECT_EQ(findTask(original.id)->priority, TaskPriority::normal);
    // The old card must be destroyed here, because the lookups by name below would otherwise find
    // its fields.
    ASSERT_TRUE(waitUntil([this] { return card() == nullptr; }));

    c = open(*findTask(original.id));
    find<QLineEdit>(QStringLiteral("task-title"))->setText(edit.title);
    find<QPlainTextEdit>(QStringLiteral("task-details"))->setPlainText(edit.details);
    c->setWorkingPriority(TaskPriority::high);
    c->setWorkingTime(QTime(18, 30));
    click(QStringLiteral("task-save"));
    ASSERT_TRUE(waitUntil([this] { return closed(); }));
    const Task saved = *findTask(original.id);
    EXPECT_EQ(saved.title, edit.wantTitle);
    EXPECT_EQ(saved.details, edit.wantDetails);
    EXPECT_EQ(saved.due, kToday); // a time without a date dates the task today
    EXPECT_EQ(saved.dueTime, QStringLiteral("18:30"));
    EXPECT_EQ(saved.priority, TaskPriority::high);
    ASSERT_TRUE(waitUntil([this] { return card() == nullptr; }));
    // Puts the stored task back to "Call Anna" with normal priority and no date, which the discard
    // checks of the next case rely on.
    session->saveTask(original);
  }
}

TEST_F(TaskCardTest, DueDateAndTimeRules) {
  Task task = addTask(QStringLiteral("t"), kToday.addDays(3));
  task.dueTime = QStringLiteral("07:15");
  session->saveTask(task);
  TaskCard* c = open(task);
  EXPECT_TRUE(find<VButton>(QStringLiteral("task-clear-due"))->isVisible());
  EXPECT_EQ(find<VButton>(QStringLiteral("task-time"))->label(), QStringLiteral("07:15"));

  // Clearing the date takes the time with it: both working values become empty, the button hides
  // itself and the labels fall back to their placeholders.
  click(QStringLiteral("task-clear-due"));
  EXPECT_EQ(c->workingDue(), std::nullopt);
  EXPECT_EQ(c->workingTime(), std::nullopt);
  EXPECT_FALSE(find<VButton>(QStringLiteral("task-clear-due"))->isVisible());
  EXPECT_EQ(find<VButton>(QStringLiteral("task-date"))->label(), QStringLiteral("Date"));
  EXPECT_EQ(find<VButton>(QStringLiteral("task-time"))->label(), QStringLiteral("Time"));

  // The time picker starts at 09:00 and, with no date set, dates the task today.
  click(QStringLiteral("task-time"));
  ASSERT_TRUE(waitUntil([this] { return find<QTimeEdit>(QStringLiteral("due-time")) != nullptr; }));
  EXPECT_EQ(find<QTimeEdit>(QStringLiteral("due-time"))->time(), QTime(9, 0));
  EXPECT_EQ(find<QTimeEdit>(QStringLiteral("due-time"))->displayFormat(), QStringLiteral("HH:mm"));
  // Return in the time field accepts the picker with its starting value, so 09:00 is set without
  // any typing.
  QTest::keyClick(find<QTimeEdit>(QStringLiteral("due-time")), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([c] { return c->workingTime().has_value(); }));
  EXPECT_EQ(c->workingTime(), QStringLiteral("09:00"));
  EXPECT_EQ(c->workingDue(), kToday);
  EXPECT_EQ(find<VButton>(QStringLiteral("task-date"))->label(), QStringLiteral("Today"));

  // The date picker: its range, Cancel changes nothing, Done takes the chosen date.
  waitUntil([this] { return find<QTimeEdit>(QStringLiteral("due-time")) == nullptr; });
  click(QStringLiteral("task-date"));
  ASSERT_TRUE(waitUntil([this] { return find<QCalendarWidget>(QStringLiteral("due-calendar")) != nullptr; }));
  auto* calendar = find<QCalendarWidget>(QStringLiteral("due-calendar"));
  // The range runs from 1 January of last year to 1 January ten years ahead: on any day of 2025
  // that is 2024-01-01 to 2035-01-01.
  EXPECT_EQ(calendar->minimumDate(), QDate(kToday.year() - 1, 1, 1));
  EXPECT_EQ(calendar->maximumDate(), QDate(kToday.year() + 10, 1, 1));
  EXPECT_EQ(calendar->selectedDate(), kToday);
  calendar->setSelectedDate(kToday.addDays(5));
  click(QStringLiteral("picker-cancel"));
  // The cancelled calendar has to be gone before the picker is opened again, or the next lookup
  // could return the old widget.
  ASSERT_TRUE(waitUntil([this] { return find<QCalendarWidget>(QStringLiteral("due-calendar")) == nullptr; }));
  EXPECT_EQ(c->workingDue(), kToday);
  click(QStringLiteral("task-date"));
  ASSERT_TRUE(waitUntil([this] { return find<QCalendarWidget>(QStringLiteral("due-calendar")) != nullptr; }));
  find<QCalendarWidget>(QStringLiteral("due-calendar"))->setSelectedDate(kToday.addDays(1));
  click(QStringLiteral("picker-done"));
  ASSERT_TRUE(waitUntil([c] { return c->workingDue() == kToday.addDays(1); }));
  EXPECT_EQ(find<VButton>(QStringLiteral("task-date"))->label(), QStringLiteral("Tomorrow"));
  // Choosing another date leaves the time that was set before.
  EXPECT_EQ(c->workingTime(), QStringLiteral("09:00"));

  // Move to trash takes the task as it was.
  click(QStringLiteral("task-trash"));
  ASSERT_TRUE(waitUntil([this] { return closed(); }));
  // The card held tomorrow at 09:00 when the button was pressed, yet the stored task keeps its
  // date three days ahead and 07:15, so unsaved edits do not leak into the trash.
  const Task trashed = *findTask(task.id);
  EXPECT_TRUE(trashed.trashedAt.has_value());
  EXPECT_EQ(trashed.due, kToday.addDays(3));
  EXPECT_EQ(trashed.dueTime, QStringLiteral("07:15"));
}

TEST_F(TaskCardTest, LinkingOpeningAndUnlinkingANote) {
  const Note groceries = session->createNote();
  Note named = *session->note(groceries.id);
  named.title = QStringLiteral("Groceries");
  session->saveNote(named);
  const Note plans = session->createNote();
  Note plansNamed = *session->note(plans.id);
  plansNamed.title = QStringLiteral("Plans");
  session->saveNote(plansNamed);

  Task task = addTask(QStringLiteral("shop"), std::nullopt);
  // A link to a note that does not exist: the card offers to choose one and hides Open, but keeps
  // Unlink so that the dead id can still be removed.
  task.noteId = QStringLiteral("no-such-note");
  session->saveTask(task);
  TaskCard* c = open(task);
  EXPECT_EQ(find<VButton>(QStringLiteral("task-note"))->label(), QStringLiteral("Choose a note"));
  EXPECT_FALSE(find<VButton>(QStringLiteral("task-open-note"))->isVisible());
  EXPECT_TRUE(find<VButton>(QStringLiteral("task-unlink"))->isVisible());

  click(QStringLiteral("task-note"));
  ASSERT_TRUE(waitUntil([this] { return find<NotePicker>(QStringLiteral("note-picker")) != nullptr; }));
  auto* picker = find<NotePicker>(QStringLiteral("note-picker"));
  // The note saved last is listed first.
  EXPECT_EQ(picker->listedIds(), (QStringList{plans.id, groceries.id}));
  // The leading space and the capitals do not matter: " GROC" still matches "Groceries".
  QTest::keyClicks(find<QLineEdit>(QStringLiteral("note-picker-search")), QStringLiteral(" GROC"));
  // Found on another thread: until then the list stays as it was.
  ASSERT_TRUE(waitUntil([picker] { return !picker->searching(); }));
  EXPECT_EQ(picker->listedIds(), QStringList{groceries.id});
  QTest::keyClick(find<QLineEdit>(QStringLiteral("note-picker-search")), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([c, &groceries] { return c->workingNoteId() == groceries.id; }));
  EXPECT_EQ(find<VButton>(QStringLiteral("task-note"))->label(), QStringLiteral("Groceries"));
  EXPECT_TRUE(find<VButton>(QStringLiteral("task-open-note"))->isVisible());

  click(QStringLiteral("task-unlink"));
  EXPECT_EQ(c->workingNoteId(), std::nullopt);
  EXPECT_FALSE(find<VButton>(QStringLiteral("task-unlink"))->isVisible());
  // Links the note again through the card's setter, so that Save has an id to write and the
  // reopened card below has a note to open.
  c->setWorkingNoteId(groceries.id);
  click(QStringLiteral("task-save"));
  ASSERT_TRUE(waitUntil([this] { return closed(); }));
  EXPECT_EQ(findTask(task.id)->noteId, groceries.id);
  ASSERT_TRUE(waitUntil([this] { return card() == nullptr; }));

  // Open closes the card and shows the note among all notes.
  nav.openSection(NotesSection::tasks);
  // The section was switched to tasks just before, so finding it at all notes afterwards shows
  // that Open moved it.
  open(*findTask(task.id));
  click(QStringLiteral("task-open-note"));
  ASSERT_TRUE(waitUntil([this] { return closed(); }));
  EXPECT_EQ(nav.section(), NotesSection::all);
  EXPECT_EQ(nav.noteId(), groceries.id);
}

} // namespace
} // namespace velmo::testing
