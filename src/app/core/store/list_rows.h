#pragma once

#include "core/store/model.h"
#include "core/store/note_summary.h"
#include "core/store/sqlite_db.h"

#include <string_view>

namespace velmo {

// Readers of the store's list tables (note_list, task_list), shared by the store and the search connection.

// The columns of note_list a NoteSummary is read from, in the order listedSummary() expects.
inline constexpr std::string_view kNoteListColumns =
    "id, title, folder_id, pinned, tags, created_at, updated_at, trashed_at, preview";
// The same for task_list and listedTask().
inline constexpr std::string_view kTaskListColumns =
    "id, title, details, due, due_time, high, done, done_at, note_id, created_at, updated_at, trashed_at";

// A note_list row whose kNoteListColumns start at `first`.
NoteSummary listedSummary(const SqliteStatement& row, int first = 0);
// A task_list row whose kTaskListColumns start at `first`.
Task listedTask(const SqliteStatement& row, int first = 0);

// The stored form of a tags list (a JSON array of texts) and back.
std::string tagsText(const QStringList& tags);
QStringList tagsFrom(std::string_view text);

} // namespace velmo
