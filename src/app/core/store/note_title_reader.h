#pragma once

#include "core/store/note_title.h"
#include "core/store/sqlite_db.h"

#include <QList>

namespace velmo {

// Reads every untrashed note's title from the store's list rows through a read-only connection of its own, so that
// it can run on another thread while the store writes (the store keeps a write-ahead log). A note whose list row
// an older build dropped is missing here until the store lists it again at its next write or open. One thread at a
// time.
class NoteTitleReader {
public:
  explicit NoteTitleReader(const QString& storePath);

  // In list order: pinned notes first, then the most recently updated.
  QList<NoteTitle> read();

private:
  SqliteDb db_;
};

} // namespace velmo
