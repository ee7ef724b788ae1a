#pragma once

#include <QAccessibleWidget>

namespace velmo {

class VTappable;

// The accessible face of the kit's painted tappable controls (buttons, icon buttons, switches, sidebar rows): the
// role, name and states the control reports, and a press (or toggle) action that runs it as a tap would.
class TappableAccessible : public QAccessibleWidget {
public:
  explicit TappableAccessible(VTappable* control);

  QAccessible::Role role() const override;
  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;
  QStringList actionNames() const override;
  void doAction(const QString& actionName) override;
  QStringList keyBindingsForAction(const QString& actionName) const override;

private:
  VTappable* control() const;
};

} // namespace velmo
