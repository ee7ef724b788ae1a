/*
 * Moves one number towards a target and repaints the widget at each step; value_ is what shows
 * now, target_ where it is heading.
 */
#include "core/ui/transition.h"

#include <QVariantAnimation>
#include <QWidget>

namespace velmo {

Transition::Transition(QWidget* target, int durationMs, qreal initial, QEasingCurve curve)
    : QObject(target), widget_(target), animation_(new QVariantAnimation(this)), value_(initial), target_(initial) {
  animation_->setDuration(durationMs);
  animation_->setEasingCurve(curve);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    value_ = v.toReal();
    widget_->update();
  });
}

void Transition::animateTo(qreal target) {
  // The + 1 is there because qFuzzyCompare does not work against zero. Comparing with the target,
  // not the current value, lets repeated calls leave a running animation alone.
  if (qFuzzyCompare(target + 1, target_ + 1)) {
    return;
  }
  if (!widget_->isVisible()) {
    jumpTo(target);
    return;
  }
  target_ = target;
  animation_->stop();
  // Starting from the current value keeps a reversal halfway from jumping.
  animation_->setStartValue(value_);
  animation_->setEndValue(target);
  animation_->start();
}

void Transition::jumpTo(qreal target) {
  animation_->stop();
  target_ = target;
  value_ = target;
  widget_->update();
}

} // namespace velmo
