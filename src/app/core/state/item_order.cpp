/*
 * Two comparisons rank notes and tasks for the stable sorts below; a full tie returns false both
 * ways, as sorting requires.
 */
#include "core/state/item_order.h"

#include "core/store/model.h"

#include <algorithm>

namespace velmo {

bool noteBefore(const Note& a, const Note& b) {
  if (a.pinned != b.pinned) return a.pinned;
  return a.updatedAt > b.updatedAt;
}

bool taskBefore(const Task& a, const Task& b) {
  if (a.done != b.done) return !a.done;
  if (a.due && b.due && *a.due != *b.due) return *a.due < *b.due;
  // Equal dates or two missing ones fall through, so priority decides next.
  if (a.due.has_value() != b.due.has_value()) return a.due.has_value();
  if (a.priority != b.priority) return a.priority == TaskPriority::high;
  return a.updatedAt > b.updatedAt;
}

void sortNotes(QList<Note>& notes) {
  // Notes that tie keep their incoming order.
  std::stable_sort(notes.begin(), notes.end(), noteBefore);
}

void sortTasks(QList<Task>& tasks) {
  std::stable_sort(tasks.begin(), tasks.end(), taskBefore);
}

} // namespace velmo
