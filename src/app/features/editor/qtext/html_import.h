#pragma once

#include "core/document/note_document.h"

#include <QString>

namespace velmo {

// Rich text from elsewhere (a pasted web page, another editor): blocks with the styles a note keeps (headings up to
// level 3, bulleted and numbered items, bold, italic, links, inline code), nothing else.
NoteDocument documentFromHtml(const QString& html);

} // namespace velmo
