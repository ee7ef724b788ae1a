#pragma once

#include <QSizeF>

class QPainter;

namespace velmo {

// Draws the brand mark (a page with a cut corner holding an arch and a dot) into a canvas, scaled from a
// 100 x 100 design space. Small marks get heavier strokes and, below 24 pixels, flat colours.
class MarkPainter {
public:
  static constexpr qreal kTinyBelow = 24;

  void paint(QPainter& painter, const QSizeF& size) const;

  static bool isTiny(qreal side) { return side < kTinyBelow; }
  static qreal outlineWidth(qreal side);
  static qreal archWidth(qreal side);
};

} // namespace velmo
