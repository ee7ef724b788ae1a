/*
 * Paints a fixed-size rounded tile with a thin border and a centred icon, repainting when the icon
 * is replaced.
 */
#include "core/ui/v_icon_tile.h"

#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"

#include <QPainter>

namespace velmo {

using colors::argb;

VIconTile::VIconTile(Icon icon, QWidget* parent) : QWidget(parent), icon_(icon) {
  setFixedSize(kSize, kSize);
}

void VIconTile::setIcon(Icon icon) {
  icon_ = icon;
  update();
}

void VIconTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(argb(0x14FFFFFF), 1));
  p.setBrush(argb(0x0AFFFFFF));
  // A 1-pixel pen straddles its path, so the half-pixel inset keeps the whole border inside the
  // widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  kit::drawIcon(p, icon_, QRectF(rect()), argb(colors::kText), 18);
}

} // namespace velmo
