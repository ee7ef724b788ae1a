#include "core/ui/v_toggle.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"
#include "core/ui/transition.h"

namespace velmo {

using colors::argb;

VToggle::VToggle(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent),
      value_(value),
      onChanged_(std::move(onChanged)),
      position_(new Transition(this, kAnimationMs, value ? 1 : 0, QEasingCurve::OutCubic)) {
  setFixedSize(kWidth, kHeight);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
}

void VToggle::setValue(bool value) {
  if (value != value_) {
    value_ = value;
    position_->animateTo(value ? 1 : 0);
  }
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
  const QRectF knobRect(left + (right - left) * t, (kHeight - knob) / 2, knob, knob);
  p.setPen(Qt::NoPen);
  p.setBrush(kit::mix(argb(colors::kTextSecondary), Qt::white, t));
  p.drawEllipse(knobRect);
  if (keyboardFocus_) {
    p.setOpacity(1);
    p.setPen(QPen(colors::argb(colors::kRose), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12 - 1, 12 - 1);
  }
}

void VToggle::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void VToggle::mouseReleaseEvent(QMouseEvent* event) {
  const bool isTap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (isTap) {
    tap();
  }
}

void VToggle::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space) {
    tap();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VToggle::tap() {
  if (onChanged_) {
    const auto callback = onChanged_;
    callback(!value_);
  }
}

void VToggle::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
  QWidget::focusInEvent(event);
}

void VToggle::focusOutEvent(QFocusEvent* event) {
  keyboardFocus_ = false;
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace velmo
