/*
 * Draws a tinted pill with an optional icon and a label, either as a widget or straight onto
 * another painter. The widget holds only label, tone and icon; its size hint and paint event hand
 * these to the static sizeFor and paint. Both must use the same font, padding and icon sizes, or
 * the label would no longer fit the box measured for it.
 */
#include "core/ui/v_badge.h"

#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/accessibility/kit_accessibility.h"
#include "core/ui/kit_paint.h"

#include <QPainter>
#include <cmath>

namespace velmo {

using colors::argb;

namespace {

constexpr int kPadX = 8;
constexpr int kHeight = 20;
constexpr int kIconSize = 12;
constexpr int kIconGap = 4;

QFont badgeFont() {
  return VelmoFonts::inter(11, QFont::Medium);
}

} // namespace

ToneColors toneColors(VBadgeTone tone) {
  switch (tone) {
  case VBadgeTone::wine:
    return {argb(0x2EC21E4A), argb(0xFFE0587E), argb(0xFFE0587E)};
  case VBadgeTone::warning:
    return {argb(0x26F5B85B), argb(0xFFF5B85B), argb(0xFFF5B85B)};
  case VBadgeTone::danger:
    return {argb(0x26FF4D6D), argb(0xFFFF4D6D), argb(0xFFFF4D6D)};
  case VBadgeTone::neutral:
    break;
  }
  // Neutral leaves the switch to land here, so a value outside the enum also gets these colours.
  return {argb(0x1AF5E6EA), argb(0xCCF5E6EA), argb(0x99F5E6EA)};
}

VBadge::VBadge(const QString& label, VBadgeTone tone, Icon icon, QWidget* parent)
    : QWidget(parent), label_(label), tone_(tone), icon_(icon) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  installKitAccessibility();
  setAccessibleName(label_);
}

void VBadge::setLabel(const QString& label) {
  label_ = label;
  setAccessibleName(label_);
  updateGeometry();
  update();
}

void VBadge::setTone(VBadgeTone tone) {
  tone_ = tone;
  // The size does not depend on the tone, so a repaint is enough.
  update();
}

QSize VBadge::sizeHint() const {
  return sizeFor(label_, icon_);
}

QSize VBadge::sizeFor(const QString& label, Icon icon) {
  qreal w = 2 * kPadX + QFontMetricsF(badgeFont()).horizontalAdvance(label);
  if (!icon.isNull()) {
    w += kIconSize + kIconGap;
  }
  // Rounded up so that a fractional text width is not cut: a label 30.2 wide with an icon gives 16
  // + 30.2 + 16 = 62.2, hence 63. The height grows with the text size but stays at 20 or more.
  return {static_cast<int>(std::ceil(w)), std::max(kHeight, VelmoFonts::scaled(kHeight))};
}

void VBadge::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paint(p, QRectF(rect()), label_, tone_, icon_);
}

void VBadge::paint(QPainter& p, const QRectF& box, const QString& label, VBadgeTone toneValue, Icon icon) {
  // The painter may belong to a caller drawing more rows, so its pen, brush, font and hints are
  // restored at the end.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const ToneColors tone = toneColors(toneValue);
  p.setPen(Qt::NoPen);
  p.setBrush(tone.background);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  qreal x = box.left() + kPadX;
  if (!icon.isNull()) {
    kit::drawIcon(p, icon, QRectF(x, box.top() + (box.height() - kIconSize) / 2.0, kIconSize, kIconSize),
                  tone.foreground, kIconSize);
    x += kIconSize + kIconGap;
  }
  p.setFont(badgeFont());
  p.setPen(tone.foreground);
  p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
  p.restore();
}

} // namespace velmo
