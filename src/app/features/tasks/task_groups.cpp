/*
 * Sorts tasks into groups in one pass, which keeps their order. Done is tested before the date, so
 * a finished task never counts as overdue.
 */
#include "features/tasks/task_groups.h"

namespace velmo {

TaskGroups TaskGroups::of(const QList<Task>& tasks, bool todaySection, QDate today) {
  TaskGroups groups;
  const auto add = [&groups](TaskGroup group, const Task& task) {
    groups.lists_[static_cast<size_t>(group)].append(task);
  };
  for (const Task& task : tasks) {
    if (task.done) {
      if (!todaySection || (task.due && *task.due <= today)) add(TaskGroup::done, task);
      continue;
    }
    if (!task.due) {
      if (!todaySection) add(TaskGroup::none, task);
      continue;
    }
    // Due yesterday gives -1 and overdue, due in one day tomorrow, in two or more later; with
    // todaySection set, positive values are left out.
    const qint64 days = today.daysTo(*task.due);
    if (days < 0) {
      add(TaskGroup::overdue, task);
    } else if (days == 0) {
      add(TaskGroup::today, task);
    } else if (!todaySection) {
      add(days == 1 ? TaskGroup::tomorrow : TaskGroup::later, task);
    }
  }
  return groups;
}

qsizetype TaskGroups::openCount() const {
  qsizetype count = 0;
  for (const TaskGroup group : kTaskGroups) {
    if (group != TaskGroup::done) count += (*this)[group].size();
  }
  return count;
}

} // namespace velmo
