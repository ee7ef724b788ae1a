/*
 * Implements a push button whose look follows from its kind, its action, the hover state and
 * loading. Setters store a value and then either ask for layout and repaint or call refreshState,
 * which sets the targets of the hover and opacity transitions, runs or stops the spinner and
 * adjusts the glow. The paint event reads the current animated values, so it holds no state of its
 * own. Width is computed in sizeHint and again while painting, and the two must agree on padding,
 * gap and icon size.
 */
#include "core/ui/v_button.h"

#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/kit_paint.h"
#include "core/ui/shadow_layer.h"
#include "core/ui/transition.h"

#include <QAccessible>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace velmo {

using colors::argb;

namespace {

constexpr int kIconSize = 18;
constexpr int kSpinnerSize = 16;
constexpr int kGap = 8;

int horizontalPadding(bool compact) {
  return compact ? 14 : 18;
}

} // namespace

int VButton::heightFor(bool compact) {
  return VelmoFonts::grown(compact ? kCompactHeight : kHeight);
}

VButton::VButton(const QString& label, std::function<void()> action, VButtonKind kind, QWidget* parent)
    : VTappable(std::move(action), parent), label_(label), kind_(kind), hover_(new Transition(this, kAnimationMs, 0)),
      opacity_(new Transition(this, kAnimationMs, 1)), spin_(new QVariantAnimation(this)) {
  setAttribute(Qt::WA_Hover);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  spin_->setStartValue(0.0);
  spin_->setEndValue(1.0);
  spin_->setDuration(1400);
  // Loops until stopped; refreshState is what ends it.
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  glow_ = new ShadowLayer(this, kRadius);
  refreshState();
  // refreshState has just asked for an animated change from the initial 1. The jump sets the
  // opening value at once, so a button built without an action starts dimmed instead of fading.
  opacity_->jumpTo(isActive() || loading_ ? 1.0 : 0.45);
}

VButton::~VButton() {
  // The glow lives in a widget beneath the button and not inside it, so it is not deleted along
  // with the button's children. The QPointer is null if the glow's own parent destroyed it first,
  // and deleting null does nothing.
  delete glow_.data();
}

VButton& VButton::setLabel(const QString& label) {
  label_ = label;
  updateGeometry();
  update();
  return *this;
}

VButton& VButton::setAction(std::function<void()> action) {
  setTapAction(std::move(action));
  return *this;
}

VButton& VButton::setIcon(Icon icon) {
  icon_ = icon;
  updateGeometry();
  update();
  return *this;
}

VButton& VButton::setKind(VButtonKind kind) {
  kind_ = kind;
  // The kind decides whether the glow shows, so a repaint alone would not do; the size is the same
  // for each kind.
  refreshState();
  return *this;
}

VButton& VButton::setLoading(bool loading) {
  if (loading_ != loading) {
    QAccessible::State changed;
    // These flags mark which states changed, not their new values. Setting the same loading value
    // again announces nothing.
    changed.busy = true;
    changed.disabled = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
  loading_ = loading;
  refreshState();
  // The spinner is smaller than the icon, and a button without an icon gains a lead when loading,
  // so the preferred width changes.
  updateGeometry();
  return *this;
}

VButton& VButton::setCompact(bool compact) {
  compact_ = compact;
  updateGeometry();
  update();
  return *this;
}

VButton& VButton::setTooltip(const QString& tooltip) {
  setToolTip(tooltip);
  return *this;
}

void VButton::refreshState() {
  const bool active = isActive();
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // An inactive button drops its hover look even while the pointer rests on it.
  hover_->animateTo(active && isHovered() ? 1.0 : 0.0);
  opacity_->animateTo(active || loading_ ? 1.0 : 0.45);
  if (loading_) {
    // Starting an animation that already runs does nothing, so hover changes during loading do not
    // make the spinner jump back.
    spin_->start();
  } else {
    spin_->stop();
  }
  if (glow_) {
    glow_->setLooks({colors::withOpacity(colors::kWine, 0.5), 22, {}},
                    {colors::withOpacity(colors::kWine, 0.7), 30, {}});
    // Strength 0 hides the glow for the other kinds and for an inactive or loading primary button,
    // without destroying the layer.
    glow_->setStrength(kind_ == VButtonKind::primary && active ? 1.0 : 0.0);
  }
  update();
}

AccessibleSemantics VButton::accessibleSemantics() const {
  AccessibleSemantics semantics;
  // An icon-only button has no label to announce, so its tooltip serves as the name.
  semantics.name = label_.isEmpty() ? toolTip() : label_;
  semantics.busy = loading_;
  return semantics;
}

QFont VButton::labelFont() const {
  return VelmoFonts::inter(compact_ ? 13 : 14, QFont::DemiBold);
}

QColor VButton::labelColor() const {
  switch (kind_) {
  case VButtonKind::primary:
    return Qt::white;
  case VButtonKind::danger:
    return argb(0xFFFFB3C0);
  case VButtonKind::glass:
  case VButtonKind::ghost:
    break;
  }
  return argb(colors::kText);
}

QSize VButton::sizeHint() const {
  const QFontMetricsF metrics(labelFont());
  qreal width = 2 * horizontalPadding(compact_) + metrics.horizontalAdvance(label_);
  if (!icon_.isNull() || loading_) {
    // With a label 60 wide and an icon, a regular button asks for 36 + 60 + 18 + 8 = 122; while
    // loading it asks for 120. Without a label the gap is left out.
    width += (loading_ ? kSpinnerSize : kIconSize) + (label_.isEmpty() ? 0 : kGap);
  }
  return {static_cast<int>(std::ceil(width)), heightFor(compact_)};
}

QSize VButton::minimumSizeHint() const {
  // Leaves the label out, so a layout may squeeze the button to 36 + 18 = 54 and the paint event
  // then shortens the text.
  return {2 * horizontalPadding(compact_) + kIconSize, heightFor(compact_)};
}

void VButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity_->value());
  if (glow_) {
    // The hover transition repaints this button on each step, which makes this the place to pass
    // its value on to the glow.
    glow_->setMix(hover_->value());
  }
  const qreal h = hover_->value();
  // Half a pixel inward, so the one-pixel outline, centred on the path, stays sharp and inside the
  // widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, kRadius, kRadius);

  switch (kind_) {
  case VButtonKind::primary: {
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, kit::mix(argb(colors::kWine), argb(colors::kBrightWine), h));
    fill.setColorAt(1, kit::mix(argb(colors::kDeepWine), argb(colors::kDeepWine2), h));
    p.fillPath(shape, fill);
    p.strokePath(shape, QPen(argb(0x38FFFFFF), 1));
    break;
  }
  case VButtonKind::glass:
    p.fillPath(shape, kit::mix(argb(0x0FFFFFFF), argb(0x17FFFFFF), h));
    p.strokePath(shape, QPen(argb(colors::kOutline), 1));
    break;
  case VButtonKind::ghost:
    p.fillPath(shape, kit::mix(argb(0x00FFFFFF), argb(0x0FFFFFFF), h));
    break;
  case VButtonKind::danger:
    p.fillPath(shape, kit::mix(argb(0x1FFF4D6D), argb(0x33FF4D6D), h));
    p.strokePath(shape, QPen(argb(0x66FF4D6D), 1));
    break;
  }

  const QColor color = labelColor();
  const int pad = horizontalPadding(compact_);
  const bool hasLead = loading_ || !icon_.isNull();
  const qreal leadSize = loading_ ? kSpinnerSize : kIconSize;
  const qreal leadWidth = hasLead ? leadSize + (label_.isEmpty() ? 0 : kGap) : 0;
  // A regular button 100 wide with icon and label leaves 100 - 36 - 26 = 38 for the text. The
  // result can be negative in a very narrow button, hence the clamp to 0 when eliding.
  const qreal available = width() - 2 * pad - leadWidth;
  // A label a little too long for a narrow window is set two pixels smaller before it is cut.
  const QFont font = kit::fontToFit(labelFont(), label_, available, labelFont().pixelSize() - 2);
  const QFontMetricsF metrics(font);
  const QString text = metrics.elidedText(label_, Qt::ElideRight, std::max<qreal>(0, available));
  const qreal contentWidth = leadWidth + metrics.horizontalAdvance(text);
  // Icon and text are centred as one group: 80 of content in 200 starts at 60. Content too wide
  // for that starts at the padding.
  qreal x = std::max<qreal>(pad, (width() - contentWidth) / 2);
  const qreal cy = height() / 2.0;
  if (hasLead) {
    const QRectF lead(x, cy - leadSize / 2, leadSize, leadSize);
    if (loading_) {
      kit::drawSpinner(p, lead, 1.8, color, spin_->currentValue().toReal());
    } else {
      kit::drawIcon(p, icon_, lead, color, kIconSize);
    }
    x += leadWidth;
  }
  p.setFont(font);
  p.setPen(color);
  p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text);
  paintFocusRing(p, kRadius);
}

} // namespace velmo
