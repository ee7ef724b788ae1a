#pragma once

class QWidget;

namespace velmo::kit {

// Gives `field` the keyboard focus now when `view` is visible, or else the first time `view` is shown: a hidden
// widget does not take the focus, and a view just built is shown by its layout a moment later.
void focusWhenShown(QWidget& view, QWidget& field);

} // namespace velmo::kit
