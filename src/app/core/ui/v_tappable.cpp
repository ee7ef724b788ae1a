/*
 * Collects mouse, key and focus input for a control and routes a completed tap or an activation
 * key to activated(), which runs the stored action. Subclasses steer this through the virtual
 * isActive(), isActivationKey() and refreshState(), and can call paintFocusRing() from their own
 * painting.
 */
#include "core/ui/v_tappable.h"

#include "core/theme/velmo_colors.h"
#include "core/ui/accessibility/kit_accessibility.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velmo {

VTappable::VTappable(std::function<void()> action, QWidget* parent) : QWidget(parent), action_(std::move(action)) {
  setFocusPolicy(Qt::TabFocus);
  installKitAccessibility();
}

void VTappable::setTapAction(std::function<void()> action) {
  action_ = std::move(action);
  refreshState();
}

// A subclass whose isActive() can be true without a stored action must override this too, as
// VToggle does; calling an empty std::function throws.
void VTappable::activated() {
  if (!isActive()) {
    return;
  }
  // The action may rebuild the screen and delete this control; hold a copy so the callable outlives it.
  const std::function<void()> action = action_;
  action();
}

bool VTappable::isActivationKey(int key) const {
  return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}

void VTappable::paintFocusRing(QPainter& painter, qreal radius) const {
  if (!keyboardFocus_) {
    return;
  }
  // The caller may have left the painter dimmed. The ring sits 1 pixel inside the rect, so its
  // radius shrinks by 1 as well: 12 becomes 11.
  painter.setOpacity(1);
  painter.setPen(QPen(colors::argb(colors::kRose), 1.5));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius - 1, radius - 1);
}

void VTappable::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  refreshState();
  QWidget::enterEvent(event);
}

void VTappable::leaveEvent(QEvent* event) {
  hovered_ = false;
  // A release after the pointer has left no longer counts as a tap.
  pressed_ = false;
  refreshState();
  QWidget::leaveEvent(event);
}

void VTappable::mousePressEvent(QMouseEvent* event) {
  // Assigned for every button: pressing another one while the left is held cancels the tap.
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void VTappable::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (tap) {
    activated(); // last: it may delete this control
  }
}

void VTappable::keyPressEvent(QKeyEvent* event) {
  if (isActivationKey(event->key())) {
    activated();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VTappable::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
  QWidget::focusInEvent(event);
}

void VTappable::focusOutEvent(QFocusEvent* event) {
  keyboardFocus_ = false;
  update();
  QWidget::focusOutEvent(event);
}

} // namespace velmo
