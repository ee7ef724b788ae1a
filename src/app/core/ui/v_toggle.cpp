/*
 * Paints an on/off switch and reports taps without changing itself. A tap or Space reaches
 * activated(), which passes the negated value to the callback; the screen answers with setValue(),
 * and that moves the knob through position_.
 */
#include "core/ui/v_toggle.h"

#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"
#include "core/ui/transition.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>

namespace velmo {

using colors::argb;

VToggle::VToggle(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : VTappable({}, parent), value_(value), onChanged_(std::move(onChanged)),
      position_(new Transition(this, kAnimationMs, value ? 1 : 0, QEasingCurve::OutCubic)) {
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
}

void VToggle::setValue(bool value) {
  // Setting the same value does nothing, and a new one does not call onChanged_, so a screen can
  // set it from inside the callback without a loop.
  if (value != value_) {
    value_ = value;
    position_->animateTo(value ? 1 : 0);
    QAccessible::State changed;
    // Marks which state changed, not its new value; value_ is already set by now, so
    // accessibleSemantics() gives the new one.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
}

AccessibleSemantics VToggle::accessibleSemantics() const {
  AccessibleSemantics semantics;
  semantics.role = QAccessible::CheckBox;
  semantics.checked = value_;
  return semantics;
}

void VToggle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal t = position_->value();
  const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(track, 12, 12);

  p.fillPath(shape, argb(colors::kTrack));
  if (t > 0) {
    QLinearGradient on(track.topLeft(), track.bottomRight());
    on.setColorAt(0, colors::withOpacity(colors::kWine, t));
    on.setColorAt(1, colors::withOpacity(colors::kDeepWine, t));
    p.fillPath(shape, on);
  }
  p.strokePath(shape, QPen(kit::mix(argb(colors::kOutline), argb(0x40FFFFFF), t), 1));

  constexpr qreal knob = 16;
  const qreal left = 4;
  const qreal right = kWidth - 4 - knob;
  // The knob travels from x = 4 to 44 - 4 - 16 = 24; halfway, at t = 0.5, it is at 14.
  const QRectF knobRect(left + (right - left) * t, (kHeight - knob) / 2, knob, knob);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::mix(argb(colors::kTextSecondary), Qt::white, t));
  p.drawEllipse(knobRect);
  paintFocusRing(p, 12);
}

void VToggle::activated() {
  if (!isActive()) {
    return;
  }
  // The callback may delete this switch; hold a copy so it outlives it.
  const auto callback = onChanged_;
  callback(!value_);
}

} // namespace velmo
