#pragma once

#include <QMimeData>
#include <memory>

class QTextCursor;

namespace velmo {

// What a copy of the selection puts on the clipboard: the blocks themselves (for a paste into a note), HTML and
// plain text (for everything else).
std::unique_ptr<QMimeData> mimeDataOf(const QTextCursor& selection);
// True when `source` holds something pasteInto() can insert: blocks, HTML or text.
bool holdsPastableText(const QMimeData& source);
// Pastes blocks, HTML or text at the cursor as one undo step: inside a code block only as plain text, line breaks
// kept; elsewhere several blocks go in as blocks of their own, one text joins the block at the caret.
void pasteInto(QTextCursor& cursor, const QMimeData& source);

} // namespace velmo
