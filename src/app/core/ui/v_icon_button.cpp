#include "core/ui/v_icon_button.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"
#include "core/ui/transition.h"

namespace velmo {

using colors::argb;

VIconButton::VIconButton(Icon icon, const QString& tooltip, std::function<void()> action, int size, QWidget* parent)
    : QWidget(parent),
      icon_(icon),
      action_(std::move(action)),
      color_(argb(colors::kText)),
      size_(size),
      hover_(new Transition(this, kAnimationMs, 0)),
      opacity_(new Transition(this, kAnimationMs, 1)) {
  setToolTip(tooltip);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  setFixedSize(size_, size_);
  refreshState();
  opacity_->jumpTo(isActive() ? 1.0 : 0.35);
}

VIconButton& VIconButton::setIcon(Icon icon) {
  icon_ = icon;
  update();
  return *this;
}

VIconButton& VIconButton::setAction(std::function<void()> action) {
  action_ = std::move(action);
  refreshState();
  return *this;
}

VIconButton& VIconButton::setIconColor(const QColor& color) {
  color_ = color.isValid() ? color : argb(colors::kText);
  update();
  return *this;
}

VIconButton& VIconButton::setButtonSize(int size) {
  size_ = size;
  setFixedSize(size_, size_);
  return *this;
}

void VIconButton::refreshState() {
  setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  hover_->animateTo(isActive() && hovered_ ? 1.0 : 0.0);
  opacity_->animateTo(isActive() ? 1.0 : 0.35);
  update();
}

void VIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (hover_->value() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(0x14FFFFFF, 0x14 / 255.0 * hover_->value()));
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
  }
  p.setOpacity(opacity_->value());
  kit::drawIcon(p, icon_, QRectF(rect()), color_, kIconSize);
  if (keyboardFocus_) {
    p.setOpacity(1);
    p.setPen(QPen(colors::argb(colors::kRose), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
  }
}

void VIconButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  refreshState();
  QWidget::enterEvent(event);
}

void VIconButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  pressed_ = false;
  refreshState();
  QWidget::leaveEvent(event);
}

void VIconButton::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  event->accept();
}

void VIconButton::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  event->accept();
  if (tap) {
    trigger();
  }
}

void VIconButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    trigger();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VIconButton::trigger() {
  if (!isActive()) {
    return;
  }
  const std::function<void()> action = action_;
  action();
}

void VIconButton::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  update();
  QWidget::focusInEvent(event);
}

void VIconButton::focusOutEvent(QFocusEvent* event) {
  keyboardFocus_ = false;
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace velmo
