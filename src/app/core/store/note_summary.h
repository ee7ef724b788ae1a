#pragma once

#include "core/store/timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmo {

struct Note;

// A run of matched characters inside a shown text, in UTF-16 code units.
struct TextMark {
  qsizetype start = 0;
  qsizetype length = 0;
  friend bool operator==(const TextMark&, const TextMark&) = default;
};

// What a list shows of a note: everything but the document, plus the preview line. Lists (the note list, the
// trash, search results, the note picker) read this form, which comes straight from the stored row without
// decoding the document. The full `Note` is read only where one note is opened, saved, exported or synced.
struct NoteSummary {
  // Previews longer than this are cut: a list shows one elided line, so the rest would never be seen.
  static constexpr qsizetype kMaxPreview = 240;

  QString id;
  QString title;
  std::optional<QString> folderId;
  bool pinned = false;
  QStringList tags;
  Timestamp createdAt;
  Timestamp updatedAt;
  std::optional<Timestamp> trashedAt;
  // The first line of the note's plain text that is not blank, trimmed (at most kMaxPreview code units);
  // "" when the note has no text.
  QString preview;
  // In a search result: the words of the title and of the preview that matched the query; the preview is then
  // the best matching fragment of the note rather than its first line.
  QList<TextMark> titleMarks;
  QList<TextMark> previewMarks;

  static NoteSummary of(const Note& note);
  // The same when the note's plain text is already at hand.
  static NoteSummary of(const Note& note, const QString& plainText);
  // The preview line of a note's plain text.
  static QString previewOf(const QString& plainText);

  // The order of every note list: pinned notes first, then the most recently updated first.
  static bool listedBefore(const NoteSummary& a, const NoteSummary& b) {
    if (a.pinned != b.pinned) return a.pinned;
    return a.updatedAt > b.updatedAt;
  }

  friend bool operator==(const NoteSummary&, const NoteSummary&) = default;
};

} // namespace velmo
