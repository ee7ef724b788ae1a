#pragma once

#include <QRectF>

class QPainter;

namespace velmo {

// The round completion check of a task row: a 20-pixel circle centred in a 40 × 40 tap area. Open: an empty
// circle with a muted 1.6-pixel border; done: a wine gradient fill, a light border and a white check mark.
// `progress` runs from 0 (open) to 1 (done) so the change can be animated.
struct TaskCheck {
  static constexpr int kTapSize = 40;
  static constexpr int kCircle = 20;
  static constexpr int kAnimationMs = 140;

  static void paint(QPainter& painter, const QRectF& tapArea, qreal progress, bool hovered);
};

} // namespace velmo
