/*
 * Builds the mark from three fixed paths and strokes them through a painter scaled so that 100
 * units equal the canvas's shorter side. The page and its fold come first; a second, nested
 * transform then places the arch and dot inside the page. The side in pixels picks the stroke
 * widths, flat or gradient brushes and whether a glow is drawn, so the order of painting decides
 * what covers what.
 */
#include "core/ui/mark_painter.h"

#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace velmo {

using colors::argb;

namespace {

QPainterPath pageOutline() {
  QPainterPath path;
  path.moveTo(26, 6);
  path.lineTo(66, 6);
  path.lineTo(88, 28);
  path.lineTo(88, 80);
  path.arcTo(QRectF(60, 66, 28, 28), 0, -90); // clockwise to (74, 94)
  path.lineTo(26, 94);
  path.arcTo(QRectF(12, 66, 28, 28), 270, -90); // clockwise to (12, 80)
  path.lineTo(12, 20);
  path.arcTo(QRectF(12, 6, 28, 28), 180, -90); // clockwise back to (26, 6)
  path.closeSubpath();
  return path;
}

// Both ends stop 3 units short of the page's corners at (66, 6) and (88, 28).
QPainterPath cornerFold() {
  QPainterPath path;
  path.moveTo(66, 9);
  path.lineTo(66, 22);
  path.arcTo(QRectF(66, 16, 12, 12), 180, 90); // counter-clockwise to (72, 28)
  path.lineTo(85, 28);
  return path;
}

QPainterPath arch() {
  QPainterPath path;
  path.moveTo(27, 84);
  path.lineTo(27, 48);
  path.arcTo(QRectF(27, 25, 46, 46), 180, -180); // clockwise over the top to (73, 48)
  path.lineTo(73, 84);
  return path;
}

// The gradient runs across the given rectangle, so the arch and the much smaller dot each show the
// whole colour range.
QBrush emblemBrush(const QRectF& spread, bool tiny) {
  if (tiny) {
    return argb(colors::kWine);
  }
  QLinearGradient gradient(spread.topLeft(), spread.bottomRight());
  gradient.setColorAt(0, argb(colors::kPalePink));
  gradient.setColorAt(0.42, argb(colors::kBrightWine));
  gradient.setColorAt(1, argb(colors::kDeepWine));
  return gradient;
}

} // namespace

// Widths are in design units and shrink with the mark: 5 units at side 20 make 1 pixel, 4 units at
// side 32 make 1.28.
qreal MarkPainter::outlineWidth(qreal side) {
  if (isTiny(side)) {
    return 5;
  }
  return side <= 32 ? 4 : 3;
}

qreal MarkPainter::archWidth(qreal side) {
  return isTiny(side) || side <= 32 ? 12 : 10;
}

void MarkPainter::paint(QPainter& painter, const QSizeF& size) const {
  const qreal side = std::min(size.width(), size.height());
  if (side <= 0) {
    return;
  }
  const bool tiny = isTiny(side);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // One factor for both axes keeps the proportions; on a wider or taller canvas the mark stays at
  // the top left.
  painter.scale(side / 100, side / 100);

  const QPainterPath outline = pageOutline();
  painter.fillPath(outline, colors::withOpacity(colors::kWine, 0.10));

  QBrush outlineBrush = argb(colors::kWine);
  if (!tiny) {
    const QRectF bounds = outline.boundingRect();
    QLinearGradient vertical(bounds.center().x(), bounds.top(), bounds.center().x(), bounds.bottom());
    vertical.setColorAt(0, argb(colors::kPalePink));
    vertical.setColorAt(0.5, argb(colors::kBrightWine));
    vertical.setColorAt(1, argb(colors::kDeepWine));
    outlineBrush = vertical;
  }
  const qreal stroke = outlineWidth(side);
  painter.strokePath(outline, QPen(outlineBrush, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  const QBrush foldBrush = tiny ? QBrush(argb(colors::kWine)) : QBrush(argb(0xD9F0B7C6));
  painter.strokePath(cornerFold(), QPen(foldBrush, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));

  // From here units are 0.56 of a design unit, stroke widths included: an arch width of 10 becomes
  // 5.6, and the dot's centre (50, 62) lands at (50, 52.82).
  painter.translate(22, 18.1);
  painter.scale(0.56, 0.56);
  if (side >= 48) {
    // Drawn before the arch and dot so that it stays beneath them. The sprite is rebuilt on each
    // paint at this size.
    const BlurredSprite glow = kit::blurredSprite(QRectF(38, 50, 24, 24), 6, [](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(argb(colors::kWine));
      p.drawEllipse(QPointF(50, 62), 12, 12);
    });
    glow.draw(painter);
  }
  painter.strokePath(arch(), QPen(emblemBrush(QRectF(QPointF(27, 25), QPointF(73, 84)), tiny), archWidth(side),
                                  Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setPen(Qt::NoPen);
  painter.setBrush(emblemBrush(QRectF(QPointF(42, 54), QPointF(58, 70)), tiny));
  painter.drawEllipse(QPointF(50, 62), 8, 8);
  painter.restore();
}

} // namespace velmo
