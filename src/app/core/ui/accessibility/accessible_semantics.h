#pragma once

#include <QAccessible>
#include <QString>
#include <optional>

namespace velmo {

// What a painted control tells assistive technology about itself: what kind of thing it is, what it is called
// and the states a sighted user reads from its look. Empty texts fall back to the widget's accessible name and
// tooltip.
struct AccessibleSemantics {
  QAccessible::Role role = QAccessible::Button;
  QString name;
  QString description;
  std::optional<bool> checked;  // set for controls that can be checked
  std::optional<bool> expanded; // set for controls that open and close something
  bool selected = false;        // the current one of several (a sidebar section, a segment)
  bool busy = false;            // working: a spinner is shown
  int level = 0;                // nesting depth in a tree, from 1; 0 outside a tree
};

} // namespace velmo
