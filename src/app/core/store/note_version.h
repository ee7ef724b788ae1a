#pragma once

#include "core/store/model.h"

#include <QString>

namespace velmo {

// The sync kind of a note's earlier version. An item of its own, sealed like every other; older devices pass over
// kinds they do not know.
inline constexpr const char* kVersionKind = "version";

// One earlier version of a note: what it said (title and document), when, and on which device.
struct NoteVersion {
  QString id;
  QString noteId;
  QString title;
  Json doc = Note::emptyDoc();
  Timestamp takenAt;
  QString device;

  // {"noteId","title","doc","takenAt","device"}; a missing or mistyped key throws FormatError naming it.
  static NoteVersion fromJson(const QString& id, const Json& json);
  Json toJson() const;
};

// A version as the history list shows it, without its document: what changed against the version before it, in
// top-level blocks.
struct VersionEntry {
  QString id;
  QString noteId;
  QString title;
  Timestamp takenAt;
  QString device;
  int blocksAdded = 0;
  int blocksRemoved = 0;
};

} // namespace velmo
