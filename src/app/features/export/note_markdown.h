#pragma once

#include "core/document/markdown_encoder.h"

#include <QString>

namespace velmo {

struct Note;

// "# " + the trimmed title (or "Untitled"/"Без названия" by language) on one line with its Markdown characters
// escaped, an empty line, the body without trailing white space, one line break. Throws DocumentFormatError when the
// document cannot be read.
QString noteMarkdown(const Note& note, bool english, const BlobNameLookup& blobName = {});

// Attachment map of a note's document.
AttachmentMap noteAttachments(const Note& note, const BlobNameLookup& blobName = {});

} // namespace velmo
