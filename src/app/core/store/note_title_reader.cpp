/*
 * Copies the stored list rows of untrashed notes into NoteTitle values, without reading any
 * document.
 */
#include "core/store/note_title_reader.h"

namespace velmo {

NoteTitleReader::NoteTitleReader(const QString& storePath) : db_(storePath) {
  // From here on SQLite refuses changes to the database through this connection.
  db_.exec("PRAGMA query_only = 1");
}

QList<NoteTitle> NoteTitleReader::read() {
  QList<NoteTitle> titles;
  auto q = db_.query("SELECT id, title, folder_id, pinned, updated_at FROM note_list WHERE trashed_at IS NULL\n"
                     "ORDER BY pinned DESC, updated_at DESC");
  while (q->step()) {
    // Column numbers count from 0 in the order of the SELECT, so change both together.
    titles.push_back(NoteTitle{.id = q->text(0),
                               .title = q->text(1),
                               .folderId = q->optionalText(2),
                               .pinned = q->integer(3) != 0,
                               .updatedAt = Timestamp::fromMicros(q->integer(4))});
  }
  return titles;
}

} // namespace velmo
