#pragma once

#include "core/import/imported_note.h"

#include <cstdlib>

namespace velmo::fuzz {

// What every imported note must be, whatever the input: a document the program reads back as it was written, whose
// pictures and files name only files the note carries, and that stays readable once they are bound.
inline void checkImportedNote(ImportedNote note) {
  const DocJson written = note.doc.toJson();
  const std::optional<NoteDocument> reread = NoteDocument::fromJson(written);
  if (!reread || reread->toJson() != written) std::abort();
  if (note.doc.root.children.empty()) std::abort();
  for (const std::size_t index : referencedFiles(note.doc)) {
    if (index >= note.files.size()) std::abort();
  }
  std::vector<std::optional<BoundFile>> bound(note.files.size());
  for (std::size_t i = 0; i < bound.size(); i += 2)
    bound[i] = BoundFile{QStringLiteral("00000000-0000-4000-8000-000000000000"), QStringLiteral("image/png"), 1};
  bindFiles(note.doc, bound);
  if (!NoteDocument::fromJson(note.doc.toJson()) || note.doc.root.children.empty()) std::abort();
}

} // namespace velmo::fuzz
