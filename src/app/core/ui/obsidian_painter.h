#pragma once

#include <QImage>
#include <QSize>

class QPainter;

namespace velmo {

// The application background: a radial wine glow from the upper left, two large blurred circles and a thin
// curve across the lower part. Everything that depends only on the canvas size is drawn once and kept, so a
// repaint of an unchanged size is a single blit. The blurred circles do not depend on the size at all and are
// shared by every painter of the process.
class ObsidianPainter {
public:
  // Paints the full background (gradient, circles, curve) into a canvas of `size` logical pixels.
  void paint(QPainter& painter, const QSize& size, qreal devicePixelRatio = 1.0);
  // Drops the cached frame (the next paint rebuilds it).
  void clearCache();

private:
  QImage frame_;
  QSize frameSize_;
  qreal frameRatio_ = 0;
};

} // namespace velmo
