#pragma once

#include "core/store/model.h"

#include <QDate>
#include <QList>
#include <array>

namespace velmo {

// Where a task stands in the list, in display order.
enum class TaskGroup { overdue, today, tomorrow, later, none, done };

inline constexpr std::array<TaskGroup, 6> kTaskGroups = {TaskGroup::overdue, TaskGroup::today, TaskGroup::tomorrow,
                                                         TaskGroup::later,   TaskGroup::none,  TaskGroup::done};

// The tasks of one section sorted into groups; each group keeps the order of the list it was made from.
class TaskGroups {
public:
  // `todaySection` leaves out what the Today section does not show: open tasks without a due date or due after
  // today, and done tasks without a due date or due after today.
  static TaskGroups of(const QList<Task>& tasks, bool todaySection, QDate today);

  const QList<Task>& operator[](TaskGroup group) const { return lists_[static_cast<size_t>(group)]; }
  // Open tasks listed (every group but done).
  qsizetype openCount() const;
  bool isEmpty() const { return openCount() == 0 && (*this)[TaskGroup::done].isEmpty(); }

private:
  std::array<QList<Task>, 6> lists_;
};

} // namespace velmo
