#pragma once

#include "core/document/note_document.h"

#include <string_view>

class QTextDocument;

namespace velmo {

// Brings `document`, which shows the stored document `shown` ({"document": page}), to the stored document `target`
// by changing only what differs, as one undoable edit: the caret, the selection, the scroll position and the undo
// history stay. The blocks of both are matched by a diff over the blocks in document order (nested items one by one
// at their depth, a table as a whole); a text block changed on its own is rewritten where its characters differ, any
// other change replaces just the blocks concerned. False, with nothing changed, when `document` does not show
// `shown`, a document does not read, or the page itself differs.
bool patchDocument(QTextDocument& document, const DocJson& shown, const DocJson& target);
// The same for stored document texts: top-level blocks with equal texts are taken as shown already, and only the
// blocks between them are read and compared unit by unit.
bool patchDocumentText(QTextDocument& document, std::string_view shown, std::string_view target);

} // namespace velmo
