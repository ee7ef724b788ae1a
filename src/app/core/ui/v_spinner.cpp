/*
 * Draws a turning arc from phase_, which a looping animation takes from 0 to 1 every 1400 ms, and
 * offers the same spinner centred in a larger area. The show and hide events start and stop the
 * animation.
 */
#include "core/ui/v_spinner.h"

#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"

#include <QGridLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace velmo {

VSpinner::VSpinner(int size, qreal stroke, const QColor& color, QWidget* parent)
    : QWidget(parent), size_(size), stroke_(stroke), color_(color), animation_(new QVariantAnimation(this)) {
  setFixedSize(size_, size_);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->setDuration(1400);
  animation_->setLoopCount(-1);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    phase_ = v.toReal();
    update();
  });
}

void VSpinner::setPhase(qreal phase) {
  // A running animation would overwrite the phase at its next tick. A later show event starts it
  // again, so a fixed phase has to be set after showing.
  animation_->stop();
  phase_ = phase;
  update();
}

void VSpinner::paintEvent(QPaintEvent*) {
  QPainter p(this);
  kit::drawSpinner(p, QRectF(rect()), stroke_, color_, phase_);
}

void VSpinner::showEvent(QShowEvent* event) {
  animation_->start();
  QWidget::showEvent(event);
}

void VSpinner::hideEvent(QHideEvent* event) {
  animation_->stop();
  QWidget::hideEvent(event);
}

VLoading::VLoading(QWidget* parent)
    : QWidget(parent), spinner_(new VSpinner(24, 2, colors::argb(colors::kWine), this)) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(spinner_, 0, 0, Qt::AlignCenter);
}

} // namespace velmo
