/*
 * Turns rows of the list tables into NoteSummary and Task values, and tag lists into their stored
 * text and back. Columns are read by their offset from the given first one, so the readers hold
 * only while the selected columns keep the order of the header's column lists.
 */
#include "core/store/list_rows.h"

namespace velmo {
namespace {

// SQLite reads a NULL integer as 0, which would pass for a time at the epoch, so NULL is tested
// first.
std::optional<Timestamp> optionalTime(const SqliteStatement& row, int column) {
  if (row.isNull(column)) return std::nullopt;
  return Timestamp::fromMicros(row.integer(column));
}

} // namespace

std::string tagsText(const QStringList& tags) {
  if (tags.isEmpty()) return "[]";
  Json list = Json::array();
  for (const QString& tag : tags)
    list.push_back(tag.toStdString());
  return list.dump();
}

QStringList tagsFrom(std::string_view text) {
  QStringList tags;
  // Matches exactly what tagsText() writes for no tags, which spares such rows the parser. In
  // other text, malformed JSON or an entry that is not a string throws.
  if (text == "[]") return tags;
  for (const Json& tag : Json::parse(text.begin(), text.end()))
    tags << QString::fromStdString(tag.get_ref<const std::string&>());
  return tags;
}

NoteSummary listedSummary(const SqliteStatement& row, int first) {
  return NoteSummary{
      .id = row.text(first),
      .title = row.text(first + 1),
      .folderId = row.optionalText(first + 2),
      .pinned = row.integer(first + 3) != 0,
      .tags = tagsFrom(row.textView(first + 4)),
      .createdAt = Timestamp::fromMicros(row.integer(first + 5)),
      .updatedAt = Timestamp::fromMicros(row.integer(first + 6)),
      .trashedAt = optionalTime(row, first + 7),
      .preview = row.text(first + 8),
      .titleMarks = {},
      .previewMarks = {},
  };
}

Task listedTask(const SqliteStatement& row, int first) {
  Task task;
  task.id = row.text(first);
  task.title = row.text(first + 1);
  task.details = row.optionalText(first + 2);
  // Day 2451545, for example, becomes 2000-01-01; NULL leaves the task undated.
  if (!row.isNull(first + 3)) task.due = QDate::fromJulianDay(row.integer(first + 3));
  task.dueTime = row.optionalText(first + 4);
  task.priority = row.integer(first + 5) != 0 ? TaskPriority::high : TaskPriority::normal;
  task.done = row.integer(first + 6) != 0;
  task.doneAt = optionalTime(row, first + 7);
  task.noteId = row.optionalText(first + 8);
  task.createdAt = Timestamp::fromMicros(row.integer(first + 9));
  task.updatedAt = Timestamp::fromMicros(row.integer(first + 10));
  task.trashedAt = optionalTime(row, first + 11);
  return task;
}

} // namespace velmo
