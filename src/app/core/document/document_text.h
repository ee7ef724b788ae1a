#pragma once

#include "core/document/note_document.h"

#include <QString>

namespace velmo {

// {"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}}: what a new note holds, a new
// value each call.
DocJson emptyDocumentJson();

// The text the store indexes and lists show: every block's text, one line per text block (a parent before its
// children), trimmed. Anything unreadable contributes nothing.
QString documentPlainText(const DocJson& document);
// One block's line of that text, from the block's `data`: its runs' characters and a line break; nothing when the
// data holds no "delta" array.
void appendBlockLine(const DocJson& blockData, QString& out);

} // namespace velmo
