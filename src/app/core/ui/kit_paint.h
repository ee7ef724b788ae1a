#pragma once

#include "core/theme/material_icon.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <functional>

class QPainter;
class QStyleOptionViewItem;

namespace velmo {

// A soft, pre-blurred picture (a shadow, a glow, a blurred circle) and the logical rectangle it covers.
// Blurring happens once, at a reduced resolution where the blur hides the loss, so drawing it is one blit.
struct BlurredSprite {
  QImage image;
  QRectF rect;

  bool isNull() const { return image.isNull(); }
  void draw(QPainter& painter, qreal opacity = 1.0) const;
};

namespace kit {

// Blurs a premultiplied ARGB image in place with a Gaussian of standard deviation `sigma` (pixels),
// approximated by three box blurs; pixels outside the image count as transparent.
void gaussianBlur(QImage& image, qreal sigma);

// Renders `draw` (logical coordinates inside `bounds`) and blurs it with `sigma`; the sprite covers `bounds`
// grown by three sigmas on every side.
BlurredSprite blurredSprite(const QRectF& bounds, qreal sigma, const std::function<void(QPainter&)>& draw);

// The blur sigma of a shadow described by its blur radius, as the usual design tools define it.
inline qreal sigmaForBlurRadius(qreal blurRadius) {
  return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// Draws a glyph of the icon font centred in `box`, `pixelSize` tall.
void drawIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& color, qreal pixelSize);

// An indeterminate circular spinner: an arc that grows, shrinks and turns; `phase` runs 0..1 per cycle.
void drawSpinner(QPainter& painter, const QRectF& box, qreal stroke, const QColor& color, qreal phase);

// Mixes two colours component-wise: t = 0 gives `a`, t = 1 gives `b`.
QColor mix(const QColor& a, const QColor& b, qreal t);

// `font`, a pixel at a time smaller down to `minPixelSize`, until `text` fits in `width`; at `minPixelSize` when
// nothing does (the caller then cuts the text).
// The rose ring around the current row of a list that has the keyboard focus, as on the kit's controls.
void drawRowFocusRing(QPainter& painter, const QStyleOptionViewItem& option, const QRectF& row, qreal radius);

QFont fontToFit(QFont font, const QString& text, qreal width, int minPixelSize);

} // namespace kit
} // namespace velmo
