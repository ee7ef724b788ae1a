#pragma once

#include "features/tasks/task_groups.h"

#include <QDate>
#include <QString>

namespace velmo {

// The words of the tasks screen. Each function takes the day and language explicitly; the screen passes today's
// date and the language setting at every rebuild.
class TaskTexts {
public:
  static QString groupTitle(TaskGroup group, bool english);
  // "Today", "Tomorrow", "Yesterday", or the short date ("Mar 4", "4 мар 2027").
  static QString dateText(QDate date, QDate today, bool english);
  // The due badge: the date text, then ", 18:30" when a due time is set; empty without a due date.
  static QString dueLabel(const Task& task, QDate today, bool english);
  // An open task due before today (a task due today is never overdue, whatever its time).
  static bool overdue(const Task& task, QDate today);
  // The line under the section title: "3 tasks", "1 задача", or what the section says when nothing is open.
  static QString countLine(qsizetype openCount, bool todaySection, bool english);
  // The title as listed: "Untitled" for an empty one.
  static QString shownTitle(const Task& task, bool english);
};

} // namespace velmo
