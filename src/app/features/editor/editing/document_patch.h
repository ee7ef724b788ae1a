#pragma once

#include "core/document/note_document.h"

class QTextDocument;

namespace velmo {

// Brings `document`, which shows `shown`, to `target` by changing only the top-level blocks that differ (and inside a
// changed block only the characters that differ), as one undoable edit: the caret, the selection, the scroll position
// and the undo history stay. Only changes of plain text blocks (no tables, nested, atomic or code blocks among the
// changed ones) are patched: blocks changed in place anywhere, or one stretch of blocks changed, inserted or deleted
// after an unchanged block. For others it returns false and leaves the document as it was.
bool patchDocument(QTextDocument& document, const NoteDocument& shown, const NoteDocument& target);

} // namespace velmo
