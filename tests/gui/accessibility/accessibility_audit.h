#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace velmo::testing {

// Walks the accessibility tree of a window as a screen reader would see it and lists every element a user can
// focus or press that has no name, or no role that says what it is. Elements that are hidden are skipped.
QStringList unnamedControls(QWidget& window);

} // namespace velmo::testing
