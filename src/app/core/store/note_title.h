#pragma once

#include "core/store/timestamp.h"

#include <QString>
#include <optional>

namespace velmo {

// The little of a note an index of the whole vault needs: what to show and where the note lives.
struct NoteTitle {
  QString id;
  QString title;
  std::optional<QString> folderId;
  bool pinned = false;
  Timestamp updatedAt;
};

} // namespace velmo
