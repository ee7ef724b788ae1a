#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace velmo {

// Asks for a name in a dialog of width 420: a text field labelled `fieldLabel` ("Folder name" when empty),
// pre-filled with `initial` and focused, Cancel and a confirm button. Completes with the text trimmed of white space
// when confirmed (button or Enter), none when cancelled or dismissed.
QCoro::Task<std::optional<QString>> askName(QWidget* context, QString title, QString confirmLabel, QString initial = {},
                                            QString fieldLabel = {});

} // namespace velmo
