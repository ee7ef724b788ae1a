#pragma once

#include <QStringList>

class QWidget;

namespace velmo::testing {

// Drives a window with Tab and Shift+Tab alone, as a person without a mouse would, and lists every enabled, visible
// control a click could reach (buttons, switches, segments, fields, lists, rows, chips) that the keys never focus,
// and every control that shows no focus ring when the keys focus it. While a dialog or the side drawer is up,
// only its content counts. Focus is put back where it was.
QStringList keyboardGaps(QWidget& window);

} // namespace velmo::testing
