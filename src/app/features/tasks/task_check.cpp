/*
 * Paints the round check as a blend of its open and done looks. It keeps no state: the caller's
 * progress value sets the colours and opacities, and everything is placed from the centre of the
 * tap area.
 */
#include "features/tasks/task_check.h"

#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velmo {

using colors::argb;

void TaskCheck::paint(QPainter& p, const QRectF& tapArea, qreal progress, bool hovered) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(tapArea.center().x() - kCircle / 2.0, tapArea.center().y() - kCircle / 2.0, kCircle, kCircle);
  // The halo reaches 6 pixels past the circle on each side, 32 across, and lies under it because
  // it is drawn first.
  if (hovered && progress < 1) {
    p.setPen(Qt::NoPen);
    p.setBrush(argb(0x14FFFFFF));
    p.drawEllipse(circle.adjusted(-6, -6, 6, 6));
  }
  // The open ring fades out while the filled disc fades in.
  QPen ring(kit::mix(argb(colors::kTextMuted), argb(0x66FFFFFF), progress), 1.6);
  QLinearGradient fill(circle.topLeft(), circle.bottomRight());
  QColor from = argb(colors::kWine);
  QColor to = argb(colors::kDeepWine);
  from.setAlphaF(static_cast<float>(progress));
  to.setAlphaF(static_cast<float>(progress));
  fill.setColorAt(0, from);
  fill.setColorAt(1, to);
  p.setPen(ring);
  p.setBrush(fill);
  // Inset by half the 1.6 pen, so the ring's outer edge stays within the 20-pixel circle.
  p.drawEllipse(circle.adjusted(0.8, 0.8, -0.8, -0.8));
  if (progress > 0) {
    QPainterPath tick;
    // For a circle at (0, 0) the tick runs (5.5, 10.5), (8.8, 13.8), (14.8, 6.8).
    tick.moveTo(circle.left() + 5.5, circle.center().y() + 0.5);
    tick.lineTo(circle.left() + 8.8, circle.bottom() - 6.2);
    tick.lineTo(circle.right() - 5.2, circle.top() + 6.8);
    QColor white(Qt::white);
    white.setAlphaF(static_cast<float>(progress));
    p.setPen(QPen(white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  }
  p.restore();
}

} // namespace velmo
