#pragma once

#include <QList>

namespace velmo {

struct Note;
struct Task;

// Pinned notes first; within the same pinned state the most recently updated first.
bool noteBefore(const Note& a, const Note& b);
// Open before done; earlier due date first; dated before undated; high priority first; recently updated first.
bool taskBefore(const Task& a, const Task& b);

void sortNotes(QList<Note>& notes);
void sortTasks(QList<Task>& tasks);

} // namespace velmo
