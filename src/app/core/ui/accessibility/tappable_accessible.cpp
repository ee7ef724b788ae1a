/*
 * Translates what a tappable control reports about itself into Qt's accessible role, texts, states
 * and actions. The semantics are requested anew for each query, so nothing here has to be updated
 * when the control changes. The one action offered runs the control's trigger().
 */
#include "core/ui/accessibility/tappable_accessible.h"

#include "core/ui/v_tappable.h"

namespace velmo {

TappableAccessible::TappableAccessible(VTappable* control) : QAccessibleWidget(control, QAccessible::Button) {}

VTappable* TappableAccessible::control() const {
  return static_cast<VTappable*>(widget());
}

// Overrides the Button role given to the base class, so one class serves every kind of tappable
// control.
QAccessible::Role TappableAccessible::role() const {
  return control()->accessibleSemantics().role;
}

QString TappableAccessible::text(QAccessible::Text t) const {
  const AccessibleSemantics semantics = control()->accessibleSemantics();
  switch (t) {
  case QAccessible::Name:
    // A name set on the widget wins over the control's own, and the tooltip is the last resort.
    if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
    if (!semantics.name.isEmpty()) return semantics.name;
    return widget()->toolTip();
  case QAccessible::Description: {
    if (!widget()->accessibleDescription().isEmpty()) return widget()->accessibleDescription();
    if (!semantics.description.isEmpty()) return semantics.description;
    // A tooltip that says more than the name is the description.
    const QString tip = widget()->toolTip();
    // With the name "Save" and the tooltip "Save the note", the tooltip becomes the description.
    // Without any other name the tooltip is already the name, so the description stays empty and
    // the text is not read twice.
    return tip != text(QAccessible::Name) ? tip : QString();
  }
  default:
    return QAccessibleWidget::text(t);
  }
}

QAccessible::State TappableAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  const AccessibleSemantics semantics = control()->accessibleSemantics();
  if (!control()->isActive()) state.disabled = true;
  // This tests whether the optional is set, not its value: an unchecked switch is still checkable,
  // while a plain button is not.
  if (semantics.checked) {
    state.checkable = true;
    state.checked = *semantics.checked;
  }
  if (semantics.expanded) {
    state.expandable = true;
    state.expanded = *semantics.expanded;
    // Qt has separate flags for open and closed, so both are set, always as opposites.
    state.collapsed = !*semantics.expanded;
  }
  if (semantics.selected) {
    state.selectable = true;
    state.selected = true;
  }
  state.busy = semantics.busy;
  return state;
}

QStringList TappableAccessible::actionNames() const {
  if (!control()->isActive()) return {};
  // One action at a time: toggle if the control has a checked state, on or off, and press
  // otherwise.
  return {control()->accessibleSemantics().checked ? toggleAction() : pressAction()};
}

void TappableAccessible::doAction(const QString& actionName) {
  // Checking against actionNames() drops requests to an inactive control, whose list is empty, and
  // names that do not fit its kind.
  if (actionNames().contains(actionName)) control()->trigger();
}

QStringList TappableAccessible::keyBindingsForAction(const QString& actionName) const {
  if (!actionNames().contains(actionName)) return {};
  return {QStringLiteral("Space")};
}

} // namespace velmo
