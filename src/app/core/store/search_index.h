#pragma once

#include "core/store/model.h"
#include "core/store/sqlite_db.h"

#include <QString>
#include <string_view>

namespace velmo {

// The store's full-text tables, written in step with the items: notes_fts holds every note that exists and is not
// trashed (title and plain text), tasks_fts every such task (title and details). A row shares the rowid of its
// item row. Every call runs inside the caller's write.
class SearchIndex {
public:
  explicit SearchIndex(SqliteDb& db) : db_(db) {}

  // Creates what an older store lacks and fills it from what the store holds.
  void migrate();

  void putNote(const QString& id, const QString& title, std::string_view plainText);
  void dropNote(const QString& id);
  // A trashed task is dropped.
  void putTask(const Task& task);
  void dropTask(const QString& id);

  // Empties every search table and rebuilds the full-text segments, so that no deleted text stays in them.
  void clear();

private:
  // True when the note's full-text row holds this title and text.
  bool noteHolds(const QString& id, const QString& title, std::string_view plainText);

  SqliteDb& db_;
};

} // namespace velmo
