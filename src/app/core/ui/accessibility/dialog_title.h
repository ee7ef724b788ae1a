#pragma once

class QLabel;
class QWidget;

namespace velmo {

// Marks the label that titles a dialog's content: assistive technology announces the dialog by that text.
QLabel* markDialogTitle(QLabel* label);
// The title label marked inside `content`, or null.
QLabel* dialogTitle(const QWidget* content);

} // namespace velmo
