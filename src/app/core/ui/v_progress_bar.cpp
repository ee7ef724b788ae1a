/*
 * Paints a bar that is filled up to a clamped value or, without a value, crossed by a segment
 * placed from phase_. A looping animation writes phase_ and asks for repaints, while setValue and
 * the show and hide events start and stop it.
 */
#include "core/ui/v_progress_bar.h"

#include "core/theme/velmo_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace velmo {

using colors::argb;

VProgressBar::VProgressBar(std::optional<qreal> value, QWidget* parent)
    : QWidget(parent), animation_(new QVariantAnimation(this)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(4);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->setDuration(1800);
  animation_->setLoopCount(-1);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    phase_ = v.toReal();
    update();
  });
  setValue(value);
}

void VProgressBar::setValue(std::optional<qreal> value) {
  value_ = value ? std::optional<qreal>(std::clamp(*value, 0.0, 1.0)) : std::nullopt;
  // A hidden bar just stores the missing value, as in the constructor; showEvent starts the
  // animation later.
  if (!value_ && isVisible()) {
    animation_->start();
  } else if (value_) {
    animation_->stop();
  }
  update();
}

void VProgressBar::setPhase(qreal phase) {
  // Stopped first, or the next tick would overwrite the given phase.
  animation_->stop();
  phase_ = phase;
  update();
}

void VProgressBar::showEvent(QShowEvent* event) {
  if (!value_) {
    animation_->start();
  }
  QWidget::showEvent(event);
}

void VProgressBar::hideEvent(QHideEvent* event) {
  animation_->stop();
  QWidget::hideEvent(event);
}

void VProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track(rect());
  QPainterPath clip;
  clip.addRoundedRect(track, 2, 2); // the 4-pixel radius of a 4-pixel bar is capped at half its height
  p.setClipPath(clip);
  p.fillRect(track, argb(colors::kTrack));
  p.setPen(Qt::NoPen);
  p.setBrush(argb(colors::kWine));
  if (value_) {
    p.drawRoundedRect(QRectF(0, 0, track.width() * *value_, track.height()), 2, 2);
    return;
  }
  // A segment that accelerates across the track and stretches in the middle of its run.
  const qreal w = track.width();
  const qreal t = phase_;
  const qreal eased = t * t * (3 - 2 * t);
  const qreal length = w * (0.25 + 0.3 * std::sin(t * 3.14159265));
  // The segment's left edge, head - length, runs from -length to w, so it is off the track at both
  // ends and the loop restarts unseen. For w = 160 and t = 0.5, length is 88 and the segment
  // covers 36 to 124.
  const qreal head = -length + (w + length) * eased + length;
  p.drawRoundedRect(QRectF(head - length, 0, length, track.height()), 2, 2);
}

} // namespace velmo
