#pragma once

#include "core/document/note_document.h"

#include <QTextBlock>
#include <QTextCursor>
#include <string>

class QTextTable;

namespace velmo {

// The table a block lies in, or nullptr.
QTextTable* tableOf(const QTextBlock& block);
// Gives a text block another type and data in place; its text stays. `data` need not carry "delta".
void setTextBlockType(const QTextBlock& block, BlockType type, const DocJson& data);
// The same with the type and data of `like`, a text block made by the builders.
void setTextBlockType(const QTextBlock& block, const Block& like);

// Editing rules that act on a QTextDocument through a cursor. Each call that changes the document is one undo step;
// the cursor is moved to where the caret belongs afterwards.

// Slash items Text … Quote: puts the empty text block `block` after the caret's block (or in its place when that block
// holds an empty text). Needs a collapsed selection; false when nothing happened.
bool insertAfterSelection(QTextCursor& cursor, Block block);

// Inserts one whole block at the end of the selection so that it is always followed by an empty paragraph with the
// caret in it. A caret inside a table counts as being on the table. Returns the inserted block when it is a text
// block without children (a code block), else an invalid block.
QTextBlock insertBlockNode(QTextCursor& cursor, const Block& block);

// Typed backtick: "``" + "`" at the end of a paragraph becomes an empty code block. True when handled (the backtick is
// then not inserted).
bool codeFenceShortcut(QTextCursor& cursor);

// Enter inside a code block: a line break, or, on an empty last line, leaving the block. True when handled.
bool codeEnterShortcut(QTextCursor& cursor);

// Turns the selected text blocks into `type` with `data`, or back into paragraphs when all of them already are.
void toggleBlockType(QTextCursor& cursor, BlockType type, const DocJson& data = DocJson::object());

} // namespace velmo
