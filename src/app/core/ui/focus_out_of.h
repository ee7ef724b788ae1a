#pragma once

class QWidget;

namespace velmo::kit {

// Moves the keyboard focus to the next (or previous) control of the window's Tab order that lies outside
// `container`, as Tab and Shift+Tab do; for controls whose own Tab never lets the keyboard out (a text that keeps
// Tab, a time field that steps through its sections). Returns whether such a control was found.
bool focusOutOf(QWidget& container, bool forward);

} // namespace velmo::kit
