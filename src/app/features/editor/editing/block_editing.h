#pragma once

#include <QChar>
#include <QString>
#include <QTextCursor>

class QTextBlock;

namespace velmo {

// Keyboard editing rules of the note body on a QTextCursor. Each call that changes the document is one undo step
// (typing shortcuts that keep the typed character first insert it as a step of its own, so that undo brings the
// typed text back) and leaves `cursor` where the caret belongs.

// Enter in a bulleted, to-do or numbered item, a heading or a quote: an empty item leaves the list (one level up,
// or a paragraph at the top); otherwise the block splits and the new part gets a fresh item of the right type.
bool listEnterShortcut(QTextCursor& cursor);
// Enter anywhere else: splits the block; on an atomic block, an empty paragraph follows it; in a table cell, the
// caret moves one row down (a cell holds exactly one paragraph).
bool splitBlockShortcut(QTextCursor& cursor);

// Backspace with a collapsed caret: false when Qt's own handling is right.
bool backspaceShortcut(QTextCursor& cursor);
// Delete with a collapsed caret at the end of a block: false when Qt's own handling is right.
bool deleteShortcut(QTextCursor& cursor);
// Typing while the caret stands on an atomic block: the text goes into a new paragraph after it.
void leaveAtomicBlock(QTextCursor& cursor);

// Tab (+1) and Shift+Tab (-1) on the selected blocks, each with its nested items. False when nothing changed.
bool changeDepth(QTextCursor& cursor, int delta);
// Flips "checked" of the to-do item; `withNested` gives its nested to-dos the same value.
bool toggleTodo(QTextCursor& cursor, const QTextBlock& block, bool withNested);

// Markdown at the start of a paragraph, completed by the typed character: "* ", "- ", "1. ", "\" ", "# "…"###### ",
// "[] ", "-[] ", "[x] ", "-[x] ", "---", "***", "___".
bool markdownBlockShortcut(QTextCursor& cursor, QChar typed);
// Inline markers completed by the typed character: `code`, *italic*, _italic_, ~strike~, ~~strike~~, **bold**,
// __bold__, [text](address); "--" to an em dash and "=>" to "⇒".
bool inlineMarkdownShortcut(QTextCursor& cursor, QChar typed);
// A space after a typed web address: the space goes in as a step of its own, then the address becomes a link as the
// next step, so one undo takes the link away and keeps the text. False when no address ends at the caret.
bool autoLinkShortcut(QTextCursor& cursor, QChar typed);
// The same for Enter, after it split the block: links the typed address that ends at document position `end`, as one
// step. False when there is none (or it is a link or inline code already, or in a code block).
bool linkTypedAddress(const QTextCursor& cursor, int end);

} // namespace velmo
