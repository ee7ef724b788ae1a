/*
 * Draws a fixed-size square button from its selection flag and two animated values, hover strength
 * and icon opacity. `refreshState` only sets the targets of these transitions, and `paintEvent`
 * reads whatever they have reached. The setters return the button itself so that calls can be
 * chained, and selection changes are also announced to assistive technology.
 */
#include "core/ui/v_icon_button.h"

#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"
#include "core/ui/transition.h"

#include <QAccessible>
#include <QPainter>

namespace velmo {

using colors::argb;

VIconButton::VIconButton(Icon icon, const QString& tooltip, std::function<void()> action, int size, QWidget* parent)
    : VTappable(std::move(action), parent), icon_(icon), color_(argb(colors::kText)), size_(size),
      hover_(new Transition(this, kAnimationMs, 0)), opacity_(new Transition(this, kAnimationMs, 1)) {
  setToolTip(tooltip);
  setAttribute(Qt::WA_Hover);
  setFixedSize(size_, size_);
  refreshState();
  // `refreshState` has just started a fade from 1; jumping to the target shows a button created
  // without an action at 0.35 from the start.
  opacity_->jumpTo(isActive() ? 1.0 : 0.35);
}

VIconButton& VIconButton::setIcon(Icon icon) {
  icon_ = icon;
  update();
  return *this;
}

VIconButton& VIconButton::setAction(std::function<void()> action) {
  setTapAction(std::move(action));
  return *this;
}

VIconButton& VIconButton::setIconColor(const QColor& color) {
  // An invalid colour restores the default text colour.
  color_ = color.isValid() ? color : argb(colors::kText);
  update();
  return *this;
}

VIconButton& VIconButton::setButtonSize(int size) {
  size_ = size;
  setFixedSize(size_, size_);
  return *this;
}

VIconButton& VIconButton::setSelected(bool selected) {
  // Set even when the value stays the same, so that `setSelected(false)` on a new button makes it
  // report an unchecked state rather than none.
  toggles_ = true;
  if (selected_ != selected) {
    selected_ = selected;
    QAccessible::State changed;
    // This marks which state changed, not its new value; `selected_` is already updated, so a
    // query made during the event gets the new state.
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
  }
  return *this;
}

AccessibleSemantics VIconButton::accessibleSemantics() const {
  AccessibleSemantics semantics;
  // The tooltip doubles as the accessible name, since the button has no visible text.
  semantics.name = toolTip();
  if (toggles_) semantics.checked = selected_;
  return semantics;
}

void VIconButton::refreshState() {
  setCursor(isActive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  hover_->animateTo(isActive() && isHovered() ? 1.0 : 0.0);
  opacity_->animateTo(isActive() ? 1.0 : 0.35);
  update();
}

void VIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (selected_) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(colors::kWine, 0.28));
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
  }
  if (hover_->value() > 0) {
    p.setPen(Qt::NoPen);
    // Full hover gives an alpha of 20/255, about 0.078; halfway through the transition it is about
    // 0.039.
    p.setBrush(colors::withOpacity(0x14FFFFFF, 0x14 / 255.0 * hover_->value()));
    p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
  }
  // Applied after the fills, so a disabled button dims its icon but keeps the selected background
  // at full strength.
  p.setOpacity(opacity_->value());
  kit::drawIcon(p, icon_, QRectF(rect()), selected_ ? argb(colors::kPalePink) : color_, kIconSize);
  paintFocusRing(p, kRadius);
}

} // namespace velmo
