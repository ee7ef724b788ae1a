/*
 * Builds the list form of a note by copying its plain fields and reducing its text to one preview
 * line; the match marks start empty.
 */
#include "core/store/note_summary.h"

#include "core/store/model.h"

namespace velmo {

NoteSummary NoteSummary::of(const Note& note) {
  return of(note, note.plainText());
}

NoteSummary NoteSummary::of(const Note& note, const QString& plainText) {
  return NoteSummary{
      .id = note.id,
      .title = note.title,
      .folderId = note.folderId,
      .pinned = note.pinned,
      .tags = note.tags,
      .createdAt = note.createdAt,
      .updatedAt = note.updatedAt,
      .trashedAt = note.trashedAt,
      .preview = previewOf(plainText),
      .titleMarks = {},
      .previewMarks = {},
  };
}

QString NoteSummary::previewOf(const QString& plainText) {
  // The bound is inclusive, so an empty text still gets one pass and then falls through to "". For
  // "\n  a" the first pass sees a blank line at 0, the second starts at 1 and returns "a".
  for (qsizetype start = 0; start <= plainText.size();) {
    qsizetype end = plainText.indexOf(u'\n', start);
    if (end < 0) end = plainText.size();
    const QString line = plainText.sliced(start, end - start).trimmed();
    if (!line.isEmpty()) {
      if (line.size() <= kMaxPreview) return line;
      // Never split a surrogate pair.
      const qsizetype cut = line.at(kMaxPreview - 1).isHighSurrogate() ? kMaxPreview - 1 : kMaxPreview;
      return line.first(cut);
    }
    start = end + 1;
  }
  return {};
}

} // namespace velmo
