#pragma once

#include "core/document/markdown_encoder.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace velmo {

struct Note;

// The block at the top of a note file that names its tags, or "" without tags:
// ---
// tags: ["work", "plans 2027"]
// ---
// Each tag a JSON string (quote, backslash and control characters escaped), so that a reader of JSON or YAML gets
// the tags back exactly.
QString tagsFrontMatter(const QStringList& tags);

// The tags' front matter (when the note has tags), then "# " + the trimmed title (or "Untitled"/"Без названия" by
// language) on one line with its Markdown characters escaped, an empty line, the body without trailing white space, one
// line break. Throws DocumentFormatError when the document cannot be read. `copiedAs` names the files the attachments
// were copied to (see docToMarkdown).
QString noteMarkdown(const Note& note, bool english, const BlobNameLookup& blobName = {},
                     const BlobNameLookup& copiedAs = {});

// Attachment map of a note's document.
AttachmentMap noteAttachments(const Note& note, const BlobNameLookup& blobName = {});

// Blob id → the file name its copy gets in the "attachments" folder of an export, in the order of the map.
using AttachmentCopies = std::vector<std::pair<QString, QString>>;
// The lookup of `copies` that links follow; it keeps its own copy of them.
BlobNameLookup copiedAsLookup(AttachmentCopies copies);

} // namespace velmo
