/*
 * Exercises the task list view in its two forms, all tasks and Today, through real key and mouse
 * events in a shown window. A test stores tasks or types them into the add field, then compares
 * the listed rows, the count line and the session's tasks. The view follows the session by itself,
 * so a test may add tasks before or after making the view. The clock is fixed through hooks, and
 * the grouping into overdue, today, undated and completed is checked against that day.
 */
#include "core/ui/styled_label.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_toast.h"
#include "features/tasks/quick_add_chip.h"
#include "features/tasks/quick_add_chips.h"
#include "features/tasks/task_add_field.h"
#include "features/tasks/task_card.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/tasks_view.h"
#include "gui/tasks/tasks_gui_fixture.h"
#include "support/named_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStackedWidget>

namespace velmo::testing {
namespace {

// The same value feeds the view's clock and the expected dates, so the two cannot disagree about
// which day it is.
const QDate kToday = QDate::currentDate();

class TasksViewTest : public TasksGuiTest {
protected:
  // Setting a new central widget makes Qt delete the previous one, so a view from an earlier call
  // must not be used after the next call.
  TasksView* makeView(bool today) {
    TasksViewHooks hooks;
    hooks.today = [] { return kToday; };
    // Noon in UTC on the same date that the today hook returns, with the view's time zone set to
    // UTC as well, so the machine's own zone does not shift the day.
    hooks.now = [] { return QDateTime(kToday, QTime(12, 0), QTimeZone::utc()); };
    hooks.timeZone = QTimeZone::utc();
    auto* view = new TasksView(today, *session, nav, AppSettings::instance(), hooks);
    window.setCentralWidget(view);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return view;
  }

  // The titles of the listed rows; headers as "[Title count]".
  static QStringList rows(const TasksView& view) {
    QStringList out;
    const TaskListModel& model = view.model();
    for (int row = 0; row < model.rowCount(); ++row) {
      if (const Task* task = model.taskAt(row)) {
        out << task->title;
      } else {
        // taskAt returns null for a header row. Its group is printed as a number: in these tests 0
        // is overdue, 1 today, 4 undated and 5 completed, so "[5 2]" is the completed group with
        // two tasks.
        const QModelIndex index = model.index(row);
        out << QStringLiteral("[%1 %2]")
                   .arg(index.data(TaskListModel::GroupRole).toInt())
                   .arg(index.data(TaskListModel::CountRole).toLongLong());
      }
    }
    return out;
  }

  static QString countLine(const TasksView& view) {
    return view.findChild<QLabel*>(QStringLiteral("tasks-count"))->text();
  }

  // Unlike a check for open dialogs, this also finds an overlay that is still closing, so null
  // means it is really gone.
  VDialogOverlay* openOverlay() const { return window.findChild<VDialogOverlay*>(); }
};

TEST_F(TasksViewTest, QuickAddDatesTasksByItsSectionAndKeepsTheFocus) {
  struct Case {
    bool today;
    std::optional<QDate> due;
    QString header; // group of the new row
  };
  // A task added in the Today section is dated today and lands in group 1; in the full list it
  // stays undated and lands in group 4.
  const Case cases[] = {{true, kToday, "[1 1]"}, {false, std::nullopt, "[4 1]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.today ? "today" : "tasks");
    // Each case counts tasks from zero, so whatever the previous case stored has to go before the
    // new view is made.
    session->store().wipe();
    TasksView* view = makeView(c.today);
    view->addField()->setFocus();
    QTest::keyClicks(view->addField(), QStringLiteral("  Buy milk  "));
    QTest::keyClick(view->addField(), Qt::Key_Return);
    const QList<Task> tasks = session->tasks();
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks[0].title, QStringLiteral("Buy milk"));
    EXPECT_EQ(tasks[0].due, c.due);
    EXPECT_EQ(rows(*view), (QStringList{c.header, "Buy milk"}));
    // The field is emptied and keeps the focus, so the next task can be typed straight away.
    EXPECT_TRUE(view->addField()->text().isEmpty());
    EXPECT_TRUE(view->addField()->hasFocus());
    EXPECT_EQ(countLine(*view), QStringLiteral("1 task"));

    // Blank text adds nothing, by Enter or by the button.
    QTest::keyClicks(view->addField(), QStringLiteral("   "));
    QTest::keyClick(view->addField(), Qt::Key_Return);
    QTest::mouseClick(view->addField()->findChild<QWidget*>(QStringLiteral("task-add-submit")), Qt::LeftButton);
    EXPECT_EQ(session->tasks().size(), 1);
    QTest::keyClicks(view->addField(), QStringLiteral("Second"));
    QTest::mouseClick(view->addField()->findChild<QWidget*>(QStringLiteral("task-add-submit")), Qt::LeftButton);
    EXPECT_EQ(session->tasks().size(), 2);
  }
}

TEST_F(TasksViewTest, QuickAddShowsWhatItReadsAsChipsThatCanBeTakenBack) {
  TasksView* view = makeView(true);
  TaskAddField* field = view->addField();
  field->setFocus();
  const auto chipLabels = [view] {
    QStringList labels;
    for (const QuickAddChip* chip : view->addChips()->chips())
      labels << chip->label();
    return labels;
  };
  // Russian phrases are read with the English interface too.
  test::typeText(field, QStringLiteral("Позвонить завтра в 10 !high"));
  EXPECT_TRUE(view->addChips()->isVisible());
  // The date and the time share one chip, while the priority gets its own.
  EXPECT_EQ(chipLabels(), (QStringList{"Tomorrow, 10:00", "High priority"}));

  // Taking the priority back leaves its word in the title and the focus in the field.
  auto* priority = view->addChips()->findChild<QuickAddChip*>(QStringLiteral("task-add-priority"));
  ASSERT_NE(priority, nullptr);
  test::clickCentre(priority);
  EXPECT_EQ(chipLabels(), (QStringList{"Tomorrow, 10:00"}));
  EXPECT_TRUE(field->hasFocus());
  QTest::keyClick(field, Qt::Key_Return);
  QList<Task> tasks = session->tasks();
  ASSERT_EQ(tasks.size(), 1);
  // Only phrases that still have a chip are cut from the title: "завтра в 10" became tomorrow at
  // 10:00, while "!high" stays as plain text and the priority remains normal.
  EXPECT_EQ(tasks[0].title, QStringLiteral("Позвонить !high"));
  EXPECT_EQ(tasks[0].due, kToday.addDays(1));
  EXPECT_EQ(tasks[0].dueTime, QStringLiteral("10:00"));
  EXPECT_EQ(tasks[0].priority, TaskPriority::normal);
  EXPECT_FALSE(view->addChips()->isVisible());

  // A taken-back chip stays away only while the text lasts; in the Today section a task without a date is today's.
  test::typeText(field, QStringLiteral("Pay rent !важно"));
  EXPECT_EQ(chipLabels(), (QStringList{"High priority"}));
  QTest::keyClick(field, Qt::Key_Return);
  tasks = session->tasks();
  ASSERT_EQ(tasks.size(), 2);
  // Looked up by title, so the check does not depend on the order in which the session returns its
  // tasks.
  const auto paid = std::find_if(tasks.begin(), tasks.end(), [](const Task& t) { return t.title == "Pay rent"; });
  ASSERT_NE(paid, tasks.end());
  EXPECT_EQ(paid->priority, TaskPriority::high);
  EXPECT_EQ(paid->due, kToday);
  EXPECT_FALSE(paid->dueTime.has_value());
}

TEST_F(TasksViewTest, TodayListsOnlyWhatIsDueAndTheCompletedGroupStartsCollapsed) {
  addTask(QStringLiteral("overdue"), kToday.addDays(-3));
  addTask(QStringLiteral("today"), kToday);
  addTask(QStringLiteral("tomorrow"), kToday.addDays(1));
  addTask(QStringLiteral("undated"), std::nullopt);
  addTask(QStringLiteral("done last month"), kToday.addDays(-30), true);
  addTask(QStringLiteral("done undated"), std::nullopt, true);
  TasksView* view = makeView(true);
  // Tomorrow's task and both undated ones are left out, while the one finished last month counts
  // because its date has passed. Group 5 shows only its header while collapsed, and the count line
  // covers the two open tasks alone.
  EXPECT_EQ(rows(*view), (QStringList{"[0 1]", "overdue", "[1 1]", "today", "[5 1]"}));
  EXPECT_EQ(countLine(*view), QStringLiteral("2 tasks"));

  view->setShowCompleted(true);
  EXPECT_EQ(rows(*view).last(), QStringLiteral("done last month"));

  // Ticking a task moves it to the completed group at once; collapsed again, it is out of sight.
  view->setShowCompleted(false);
  // Row 3 is "today", after the overdue header, "overdue" and the today header.
  const QString id = view->model().taskAt(3)->id;
  // The tick box is hit by position: elementRect finds it by the row's automation id, "t-" plus
  // the task id, and the click goes to the list's viewport. An empty rectangle would send the
  // click elsewhere, hence the check before it.
  const QRect check = view->elementRect(QStringLiteral("t-") + id, QStringLiteral("task-check"));
  ASSERT_FALSE(check.isEmpty());
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, check.center());
  ASSERT_TRUE(waitUntil([&] { return findTask(id)->done; }));
  // The today header disappears with its last task, and the completed count goes from 1 to 2
  // without a new row showing.
  EXPECT_EQ(rows(*view), (QStringList{"[0 1]", "overdue", "[5 2]"}));
  EXPECT_EQ(countLine(*view), QStringLiteral("1 task"));

  // A tap on the completed header expands it.
  const QRect header = view->list()->visualRect(view->model().index(2));
  // After the tick the completed header is row 2, behind the overdue header and its one task.
  QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {}, header.center());
  ASSERT_TRUE(waitUntil([&] { return view->showsCompleted(); }));
  // Three rows from before plus the two completed tasks.
  EXPECT_EQ(rows(*view).size(), 5);
}

TEST_F(TasksViewTest, EmptyStatesAndNothingOpen) {
  TasksView* tasksView = makeView(false);
  auto* stack = tasksView->findChild<QStackedWidget*>();
  EXPECT_EQ(stack->currentWidget()->objectName(), QStringLiteral("tasks-empty"));
  EXPECT_EQ(countLine(*tasksView), QStringLiteral("No open tasks"));
  const auto* emptyTitle = stack->currentWidget()->findChild<StyledLabel*>(QStringLiteral("empty-title"));
  EXPECT_EQ(emptyTitle->plainText(), QStringLiteral("No tasks yet"));

  // A finished task is enough to switch from the empty page to the list, even though the count
  // line still reports nothing open.
  addTask(QStringLiteral("done"), std::nullopt, true);
  EXPECT_EQ(stack->currentWidget(), tasksView->list());
  EXPECT_EQ(rows(*tasksView), QStringList{"[5 1]"});
  EXPECT_EQ(countLine(*tasksView), QStringLiteral("No open tasks"));

  // This replaces the first view, so tasksView and stack are not touched from here on. The
  // finished task has no date, so Today does not list it and shows its empty page.
  TasksView* todayView = makeView(true);
  EXPECT_EQ(todayView->findChild<QStackedWidget*>()->currentWidget()->objectName(), QStringLiteral("tasks-empty"));
  EXPECT_EQ(countLine(*todayView), QStringLiteral("Nothing due today"));
}

TEST_F(TasksViewTest, KeyboardPlansTheDay) {
  const Task first = addTask(QStringLiteral("first"), kToday);
  // All three tasks are due today, so only priority and update order decide their places: second,
  // third, first.
  const Task second = addTask(QStringLiteral("second"), kToday, false, TaskPriority::high);
  const Task third = addTask(QStringLiteral("third"), kToday);
  TasksView* view = makeView(false);
  view->addField()->setFocus();
  QTest::keyClick(view->addField(), Qt::Key_Down);
  ASSERT_TRUE(view->list()->hasFocus());
  QTest::keyClick(view->list(), Qt::Key_Down); // from the header to the first task
  EXPECT_EQ(view->list()->currentIndex().data(TaskListModel::AutomationIdRole).toString(),
            QStringLiteral("t-") + second.id); // high priority first
  EXPECT_FALSE(view->elementRect(QStringLiteral("t-") + second.id, QStringLiteral("task-high")).isEmpty());
  EXPECT_TRUE(view->elementRect(QStringLiteral("t-") + first.id, QStringLiteral("task-high")).isEmpty());

  // Space ticks the current task. The selection must then move on by itself, because Delete and
  // Return below act on whatever is current without choosing a row again.
  QTest::keyClick(view->list(), Qt::Key_Space);
  EXPECT_TRUE(findTask(second.id)->done);
  // The next task (the most recently updated of the rest) is current now.
  EXPECT_EQ(view->list()->currentIndex().data(TaskListModel::TaskIdRole).toString(), third.id);

  QTest::keyClick(view->list(), Qt::Key_Delete);
  // The task can still be found by its id: Delete marks it as trashed and does not erase it.
  EXPECT_TRUE(findTask(third.id)->trashedAt.has_value());
  auto* toast = window.findChild<VToast*>();
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->message(), QStringLiteral("Task moved to trash"));

  // With second done and third in the trash, first is current, and the title in the opened card
  // confirms it.
  QTest::keyClick(view->list(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return window.findChild<TaskCard*>() != nullptr; }));
  EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("task-title"))->text(), QStringLiteral("first"));

  // Up from the top row goes back to the add field.
  QTest::keyClick(openOverlay(), Qt::Key_Escape);
  // The overlay has to be gone before the list is given the focus again for the last step.
  ASSERT_TRUE(waitUntil([&] { return openOverlay() == nullptr; }));
  view->list()->setFocus();
  view->list()->setCurrentIndex(view->model().index(0));
  QTest::keyClick(view->list(), Qt::Key_Up);
  EXPECT_TRUE(view->addField()->hasFocus());
}

TEST_F(TasksViewTest, CardOpensAsADialogOnWideWindowsAndAsASheetOnPhones) {
  const Task task = addTask(QStringLiteral("card"), kToday);
  struct Case {
    int width;
    bool sheet;
  };
  for (const Case c : {Case{1280, false}, Case{400, true}}) {
    SCOPED_TRACE(c.width);
    window.resize(c.width, 800);
    TasksView* view = makeView(false);
    // A resize may be carried out by the window system later, and the card's form depends on the
    // width, so the card is opened only once the new width is in place.
    ASSERT_TRUE(waitUntil([&] { return window.width() == c.width; }));
    view->openCard(task.id);
    ASSERT_TRUE(waitUntil([&] { return openOverlay() != nullptr; }));
    // The condition is never true, so this simply waits out the opening animation with a margin of
    // 50; before that the panel's geometry could still be changing.
    waitUntil([] { return false; }, VDialogOverlay::kAnimationMs + 50);
    const QRect panel = openOverlay()->panelGeometry();
    // A sheet spans the window's width and sits on the overlay's bottom edge; the dialog is 520
    // wide and keeps clear of the left edge.
    if (c.sheet) {
      EXPECT_EQ(panel.width(), window.width());
      EXPECT_EQ(panel.bottom(), openOverlay()->rect().bottom());
    } else {
      EXPECT_EQ(panel.width(), 520);
      EXPECT_GT(panel.left(), 0);
    }
    openOverlay()->dismiss();
    // Without this wait the next pass could find the old overlay and measure its panel.
    ASSERT_TRUE(waitUntil([&] { return openOverlay() == nullptr; }));
  }
}

} // namespace
} // namespace velmo::testing
