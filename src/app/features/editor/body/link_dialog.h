#pragma once

#include <QString>
#include <QTextCursor>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace velmo {

class BlockEditor;

// The link under the selection: with the selection inside one block, the href of the first run that overlaps it
// (a collapsed caret must lie strictly inside the run); none otherwise.
std::optional<QString> currentLink(const QTextCursor& cursor);

// Sets `address` as the link of the selected text in one undo step (none removes links). With a collapsed caret the
// address itself is inserted as linked text and the caret left after it; without an address nothing happens.
void applyLink(QTextCursor& cursor, const std::optional<QString>& address);

// Asks for the link of the editor's selection in a dialog and applies the answer. Completes when the dialog is
// closed and the change made.
QCoro::Task<> editLink(QWidget* context, BlockEditor& editor);

} // namespace velmo
