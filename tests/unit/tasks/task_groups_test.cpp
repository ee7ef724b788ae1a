/*
 * Checks how tasks are divided into groups for the two sections, and the English and Russian texts
 * shown for dates, counts and titles. Every call receives the current day as an argument or needs
 * none, so results do not depend on the clock. The task helper builds input from day offsets
 * relative to kToday, and titles reduces a group to names that can be compared in order.
 */
#include "features/tasks/task_groups.h"
#include "features/tasks/task_texts.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// Offsets in the cases are counted from this day: -30 is February 12 and -40 is February 2.
const QDate kToday(2026, 3, 14);

// The title doubles as the id, so tasks in one list need different titles to stay distinct.
// Without dueInDays the task has no due date.
Task task(const QString& title, std::optional<int> dueInDays, bool done = false,
          std::optional<QString> dueTime = std::nullopt) {
  Task t;
  t.id = title;
  t.title = title;
  if (dueInDays) t.due = kToday.addDays(*dueInDays);
  t.dueTime = std::move(dueTime);
  t.done = done;
  return t;
}

QStringList titles(const QList<Task>& tasks) {
  QStringList out;
  for (const Task& t : tasks)
    out << t.title;
  return out;
}

TEST(TaskGroups, SortsEachTaskIntoItsGroupKeepingTheListOrder) {
  // In the session's order: open before done, then by due date, undated last.
  const QList<Task> tasks = {task("last month", -30),
                             task("yesterday late", -1, false, QStringLiteral("23:59")),
                             task("today past hour", 0, false, QStringLiteral("00:01")),
                             task("today", 0),
                             task("tomorrow", 1),
                             task("in two days", 2),
                             task("next year", 365),
                             task("undated a", std::nullopt),
                             task("undated b", std::nullopt),
                             task("done last month", -30, true),
                             task("done today", 0, true),
                             task("done tomorrow", 1, true),
                             task("done undated", std::nullopt, true)};
  struct Case {
    bool todaySection;
    TaskGroup group;
    QStringList expected;
  };
  // Only the date decides between overdue and today: yesterday at 23:59 is overdue, while today at
  // 00:01 stays in today. The today section leaves out open tasks that are due later or undated,
  // and keeps a completed task only when it was due today or before, so "done tomorrow" and "done
  // undated" drop out.
  const Case cases[] = {
      {false, TaskGroup::overdue, {"last month", "yesterday late"}},
      {false, TaskGroup::today, {"today past hour", "today"}},
      {false, TaskGroup::tomorrow, {"tomorrow"}},
      {false, TaskGroup::later, {"in two days", "next year"}},
      {false, TaskGroup::none, {"undated a", "undated b"}},
      {false, TaskGroup::done, {"done last month", "done today", "done tomorrow", "done undated"}},
      {true, TaskGroup::overdue, {"last month", "yesterday late"}},
      {true, TaskGroup::today, {"today past hour", "today"}},
      {true, TaskGroup::tomorrow, {}},
      {true, TaskGroup::later, {}},
      {true, TaskGroup::none, {}},
      {true, TaskGroup::done, {"done last month", "done today"}},
  };
  // Both sections are built from the same list, so any difference between them comes from the flag
  // alone.
  const TaskGroups tasksSection = TaskGroups::of(tasks, false, kToday);
  const TaskGroups todaySection = TaskGroups::of(tasks, true, kToday);
  for (const Case& c : cases) {
    // Names the section and the numeric group in a failure, as the loop runs twelve cases through
    // one expectation.
    SCOPED_TRACE(std::string(c.todaySection ? "today " : "tasks ") + std::to_string(static_cast<int>(c.group)));
    EXPECT_EQ(titles((c.todaySection ? todaySection : tasksSection)[c.group]), c.expected);
  }
  // Two overdue, two today, one tomorrow, two later and two undated make nine; the four completed
  // tasks are not counted.
  EXPECT_EQ(tasksSection.openCount(), 9);
  EXPECT_EQ(todaySection.openCount(), 4); // overdue and today's open tasks only
}

TEST(TaskGroups, OnlyCompletedTasksLeaveNothingOpenButTheListIsNotEmpty) {
  const TaskGroups groups = TaskGroups::of({task("done", 0, true)}, false, kToday);
  EXPECT_EQ(groups.openCount(), 0);
  // isEmpty takes completed tasks into account and openCount does not, so a list with nothing open
  // can still have something to show.
  EXPECT_FALSE(groups.isEmpty());
  EXPECT_TRUE(TaskGroups::of({}, false, kToday).isEmpty());
  // Emptiness is judged after filtering: the only task is completed and undated, which the today
  // section drops.
  EXPECT_TRUE(TaskGroups::of({task("done undated", std::nullopt, true)}, true, kToday).isEmpty());
}

TEST(TaskTexts, DateWordsAndShortDates) {
  struct Case {
    QDate date;
    bool english;
    QString expected;
  };
  // Words cover the day before, the day itself and the day after; March 16, two days ahead,
  // already gets a date. The year is added only when it differs from that of kToday, as in "Jan 2
  // 2027". English puts the month first and Russian the day.
  const Case cases[] = {
      {kToday, true, "Today"},
      {kToday, false, "Сегодня"},
      {kToday.addDays(1), true, "Tomorrow"},
      {kToday.addDays(1), false, "Завтра"},
      {kToday.addDays(-1), true, "Yesterday"},
      {kToday.addDays(-1), false, "Вчера"},
      {QDate(2026, 3, 4), true, "Mar 4"},
      {QDate(2026, 3, 4), false, "4 мар"},
      {QDate(2026, 3, 16), true, "Mar 16"},
      {QDate(2027, 1, 2), true, "Jan 2 2027"},
      {QDate(2025, 12, 31), false, "31 дек 2025"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TaskTexts::dateText(c.date, kToday, c.english), c.expected) << c.date.toString().toStdString();
  }
}

TEST(TaskTexts, DueLabelAndOverdue) {
  struct Case {
    Task task;
    QString label;
    bool overdue;
  };
  // The time follows the date text after a comma when there is one. Overdue needs an open task
  // with a date before today, so the hour that has passed today does not count, nor does a
  // completed task from 40 days ago.
  const Case cases[] = {
      {task("undated", std::nullopt), "", false},
      {task("yesterday", -1, false, QStringLiteral("08:00")), "Yesterday, 08:00", true},
      {task("today, hour past", 0, false, QStringLiteral("00:01")), "Today, 00:01", false},
      {task("tomorrow", 1), "Tomorrow", false},
      {task("done long ago", -40, true), "Feb 2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.task.title.toStdString());
    EXPECT_EQ(TaskTexts::dueLabel(c.task, kToday, true), c.label);
    EXPECT_EQ(TaskTexts::overdue(c.task, kToday), c.overdue);
  }
}

TEST(TaskTexts, CountLines) {
  struct Case {
    qsizetype n;
    bool today;
    bool english;
    QString expected;
  };
  // The Russian noun follows the last digit, except that 11 and 112 take the form used for 5,
  // while 21 goes with 1 and 22 with 2. Zero is replaced by a sentence that depends on the section
  // as well as the language.
  const Case cases[] = {
      {1, false, false, "1 задача"},
      {2, false, false, "2 задачи"},
      {5, false, false, "5 задач"},
      {11, false, false, "11 задач"},
      {21, false, false, "21 задача"},
      {22, false, false, "22 задачи"},
      {112, false, false, "112 задач"},
      {1, true, true, "1 task"},
      {2, true, true, "2 tasks"},
      {0, true, true, "Nothing due today"},
      {0, false, true, "No open tasks"},
      {0, true, false, "На сегодня задач нет"},
      {0, false, false, "Нет открытых задач"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TaskTexts::countLine(c.n, c.today, c.english), c.expected) << c.n;
  }
  // An empty title is shown as a placeholder in the chosen language; the task itself is passed
  // with its title still empty.
  EXPECT_EQ(TaskTexts::shownTitle(task("", 0), true), QStringLiteral("Untitled"));
  EXPECT_EQ(TaskTexts::shownTitle(task("", 0), false), QStringLiteral("Без названия"));
  EXPECT_EQ(TaskTexts::groupTitle(TaskGroup::none, true), QStringLiteral("No due date"));
  EXPECT_EQ(TaskTexts::groupTitle(TaskGroup::done, false), QStringLiteral("Выполнено"));
}

} // namespace
} // namespace velmo
