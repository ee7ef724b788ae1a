#pragma once

#include "core/import/imported_note.h"

#include <QString>
#include <functional>
#include <string_view>
#include <vector>

namespace velmo {

// What a relative link of a Markdown note names on disk.
struct LinkedFile {
  enum class Kind { file, note, missing, outside };
  Kind kind = Kind::missing;
  QString path; // the file, for `file`
  qint64 size = 0;
};

// Looks up a link's path (percent-decoded, relative to the note's own folder) on disk.
using LinkResolver = std::function<LinkedFile(const QString& relativePath)>;

struct MarkdownNote {
  ImportedNote note;
  std::vector<ImportSkip> skips; // `source` left empty: the caller names the note
};

// One Markdown text as a note: CommonMark with GitHub's tables, task lists and strikethrough. The title is the
// front matter's "title", else a level-1 heading that opens the text (the form the export writes; the heading is
// then not repeated in the body), else `fileTitle`; tags come from the front matter. Pictures and files linked by
// relative paths become image and attachment blocks of `files`; links to other notes stay links; a picture or file
// that cannot be taken is listed in `skips`. Never throws for any text.
MarkdownNote readMarkdownNote(std::string_view text, const QString& fileTitle, const LinkResolver& resolve);

} // namespace velmo
