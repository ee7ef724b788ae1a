#pragma once

#include "core/ui/accessibility/accessible_semantics.h"

#include <QWidget>
#include <functional>

class QPainter;

namespace velmo {

// What the kit's tappable controls share: hover and press tracking, a left-button tap or an activation key that
// runs the action, and the rose ring shown only when focus arrived by Tab.
class VTappable : public QWidget {
  Q_OBJECT

public:
  bool isHovered() const { return hovered_; }
  // Whether a tap does anything; by default, whether there is an action.
  virtual bool isActive() const { return static_cast<bool>(action_); }
  // What assistive technology is told about the control; by default an unnamed button (the accessible name or
  // the tooltip then names it).
  virtual AccessibleSemantics accessibleSemantics() const { return {}; }
  // Runs the control as a tap would: the press action of assistive technology.
  void trigger() { activated(); }

protected:
  explicit VTappable(std::function<void()> action = {}, QWidget* parent = nullptr);

  // Replaces the action and lets the control restyle itself for it.
  void setTapAction(std::function<void()> action);
  bool hasTapAction() const { return static_cast<bool>(action_); }
  bool hasKeyboardFocus() const { return keyboardFocus_; }

  // Called when hover or the action changes; controls restyle here.
  virtual void refreshState() { update(); }
  // Called on a tap or activation key; runs the action when the control is active.
  virtual void activated();
  virtual bool isActivationKey(int key) const;
  // Draws the keyboard-focus ring just inside the widget's rect, at full opacity.
  void paintFocusRing(QPainter& painter, qreal radius) const;

  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::function<void()> action_;
  bool hovered_ = false;
  bool pressed_ = false;
  bool keyboardFocus_ = false; // focus reached by Tab shows a ring; focus given by code or the mouse does not
};

} // namespace velmo
