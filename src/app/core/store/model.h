#pragma once

#include "core/store/timestamp.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// Item JSON and note documents keep key order and number forms, so decode → encode gives the same bytes.
using Json = nlohmann::ordered_json;

enum class ItemKind { folder, note, task };
QString kindName(ItemKind kind);
// Throws FormatError for anything but "folder", "note" or "task".
ItemKind kindFromName(const QString& name);

enum class TaskPriority { normal, high };
QString priorityName(TaskPriority priority);

// A random version-4 UUID in lower case (36 characters); ids of items and attachment blobs.
QString newId();

// Timestamp text: UTC, milliseconds, microseconds only when not zero, "Z" (2025-03-14T08:05:07.123456Z).
QString isoText(const Timestamp& time);
// The same as a JSON value; none gives JSON null.
Json iso(const std::optional<Timestamp>& time);
// Reads an ISO 8601 date or date-time (fraction up to six digits, optional "Z" or offset; without a zone it
// is local time). Null or a missing value gives none; another JSON type or unreadable text throws FormatError.
std::optional<Timestamp> dt(const Json& value);
std::optional<Timestamp> parseIsoText(const QString& text); // none when unreadable

// Local midnight of the calendar date of `time`.
Timestamp day(const Timestamp& time);

// Reading: `fromJson` takes the item id and the decoded object; absent or null keys take their defaults, a
// value of the wrong JSON type throws FormatError naming the key. Writing: compact key order as listed,
// every key present, none as null.
struct Note {
  QString id;
  QString title;
  std::optional<QString> folderId;
  bool pinned = false;
  QStringList tags;
  Json doc = emptyDoc();
  Timestamp createdAt;
  Timestamp updatedAt;
  std::optional<Timestamp> trashedAt;

  // A fresh note: new id, empty title and document, created and updated now.
  static Note create(std::optional<QString> folderId = std::nullopt);
  static Note fromJson(const QString& id, const Json& json);
  // Takes the document over instead of copying it (reading many notes from the store).
  static Note fromJson(const QString& id, Json&& json);
  Json toJson() const;
  // The text of toJson().dump() for the document whose compact text is `documentText`, `doc` itself unread: a save
  // from the editor, which has the text already, does not build the document tree only to print it.
  std::string toJsonText(std::string_view documentText) const;

  // {"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}}, a new object each call.
  static Json emptyDoc();
  // The text of every block's delta, one line per block, trimmed.
  QString plainText() const;
  // One block's line of that text, from the block's `data`: its delta's inserted strings and a line break; nothing
  // when the data holds no delta.
  static void appendDeltaLine(const Json& blockData, QString& out);

private:
  Json fieldsBeforeDoc() const;
  Json fieldsAfterDoc() const;
};

struct Task {
  QString id;
  QString title;
  std::optional<QString> details;
  std::optional<QDate> due;       // a local calendar date
  std::optional<QString> dueTime; // "HH:mm", 24-hour clock
  TaskPriority priority = TaskPriority::normal;
  bool done = false;
  std::optional<Timestamp> doneAt;
  std::optional<QString> noteId;
  Timestamp createdAt;
  Timestamp updatedAt;
  std::optional<Timestamp> trashedAt;

  static Task fromJson(const QString& id, const Json& json);
  Json toJson() const;

  // Local date-time of the reminder: `due` at `dueTime` (09:00 when unset). None without `due` or when
  // `dueTime` is not a valid time.
  std::optional<QDateTime> remindAt() const;
  // The clock time of the reminder: `dueTime`, or 09:00 when unset; none when `dueTime` is not exactly a valid
  // "HH:mm".
  std::optional<QTime> remindTime() const;
  // Open, not trashed, and due on or before the calendar date of `day`.
  bool dueBy(QDate day) const;
  bool dueBy(const Timestamp& day) const { return dueBy(day.localDate()); }

  // The order of every task list: open before done; when both have due dates that differ, the earlier first;
  // dated before undated; high priority first; the most recently updated first.
  static bool listedBefore(const Task& a, const Task& b);
};

struct Folder {
  QString id;
  QString name;
  std::optional<QString> parentId;
  qint64 order = 0;

  static Folder fromJson(const QString& id, const Json& json);
  Json toJson() const;
};

} // namespace velmo
