/*
 * Paints soft pictures and small control parts with QPainter. A sprite starts as a drawing
 * callback rendered into a reduced image, is blurred there by three rounds of row and column box
 * passes, and is stretched back to its logical rectangle when drawn. The other helpers keep no
 * state between calls; those that change pen, brush or font save and restore the painter around
 * it.
 */
#include "core/ui/kit_paint.h"

#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace velmo {

void BlurredSprite::draw(QPainter& painter, qreal opacity) const {
  if (image.isNull() || opacity <= 0) {
    return;
  }
  // Multiplying keeps a fade the caller has already set on the painter; replacing the opacity
  // would undo it.
  const qreal previous = painter.opacity();
  painter.setOpacity(previous * opacity);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect, image);
  painter.setOpacity(previous);
}

namespace kit {

namespace {

// Sizes of three successive box blurs whose result approximates a Gaussian of the given sigma.
std::array<int, 3> boxSizes(qreal sigma) {
  // The width three equal boxes would need is rarely an odd integer, so the two nearest odd widths
  // are combined; odd widths keep each box centred on its pixel. For sigma 2 the ideal is about
  // 4.12, lower is 3, upper is 5 and m is 2, giving 3, 3, 5.
  const qreal ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) {
    --lower;
  }
  const int upper = lower + 2;
  const qreal m = std::round((12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4.0 * lower - 4));
  std::array<int, 3> sizes{};
  for (int i = 0; i < 3; ++i) {
    sizes[static_cast<size_t>(i)] = i < m ? lower : upper;
  }
  return sizes;
}

// One box blur of radius r along rows (stride 1) or columns, with zeros beyond the edges.
void boxPass(const uint32_t* src, uint32_t* dst, int length, int lines, int step, int lineStep, int r) {
  // A box of width 1 changes nothing, but the pixels must still be copied, because the caller
  // reads the result from dst.
  if (r <= 0) {
    for (int line = 0; line < lines; ++line) {
      for (int i = 0; i < length; ++i) {
        dst[line * lineStep + i * step] = src[line * lineStep + i * step];
      }
    }
    return;
  }
  // A running sum per channel makes the cost per pixel independent of r. src and dst must be
  // different buffers: pixels leaving the window are read again after their place in the output
  // has been written.
  const int window = 2 * r + 1;
  for (int line = 0; line < lines; ++line) {
    const uint32_t* in = src + line * lineStep;
    uint32_t* out = dst + line * lineStep;
    std::array<int, 4> sum{};
    auto add = [&](int i, int sign) {
      if (i < 0 || i >= length) {
        return;
      }
      const uint32_t p = in[i * step];
      sum[0] += sign * static_cast<int>(p & 0xFF);
      sum[1] += sign * static_cast<int>((p >> 8) & 0xFF);
      sum[2] += sign * static_cast<int>((p >> 16) & 0xFF);
      sum[3] += sign * static_cast<int>(p >> 24);
    };
    // Fills the window around pixel 0; indices before the row add nothing, which is how the edges
    // fade to transparent.
    for (int i = -r; i <= r; ++i) {
      add(i, 1);
    }
    for (int i = 0; i < length; ++i) {
      const auto channel = [&](int c) {
        // Adding half the window rounds to nearest instead of darkening the picture a little in
        // each pass.
        return static_cast<uint32_t>((sum[static_cast<size_t>(c)] + window / 2) / window);
      };
      out[i * step] = channel(0) | (channel(1) << 8) | (channel(2) << 16) | (channel(3) << 24);
      add(i + r + 1, 1);
      add(i - r, -1);
    }
  }
}

} // namespace

// A sigma of 0.3 or less leaves the image as it is. Premultiplied pixels are needed because
// channels are averaged separately; otherwise the colour of transparent pixels would bleed into
// the edges.
void gaussianBlur(QImage& image, qreal sigma) {
  if (sigma <= 0.3 || image.isNull()) {
    return;
  }
  if (image.format() != QImage::Format_ARGB32_Premultiplied) {
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  const int w = image.width();
  const int h = image.height();
  // Counted in pixels, not bytes; scratch uses the same stride so both passes can address either
  // buffer alike.
  const int stride = static_cast<int>(image.bytesPerLine() / 4);
  auto* pixels = reinterpret_cast<uint32_t*>(image.bits());
  std::vector<uint32_t> scratch(static_cast<size_t>(stride) * static_cast<size_t>(h));
  for (const int size : boxSizes(sigma)) {
    const int r = (size - 1) / 2;
    // Rows go into scratch and columns come back, so after each round the result is in the image
    // again.
    boxPass(pixels, scratch.data(), w, h, 1, stride, r);
    boxPass(scratch.data(), pixels, h, w, stride, 1, r);
  }
}

BlurredSprite blurredSprite(const QRectF& bounds, qreal sigma, const std::function<void(QPainter&)>& draw) {
  const qreal pad = std::ceil(3 * sigma);
  const QRectF covered = bounds.adjusted(-pad, -pad, pad, pad);
  // A wide blur loses nothing visible when the picture is drawn smaller and stretched back; an eighth is the
  // least that still stretches without visible steps in dark gradients.
  const qreal scale = std::clamp(12.0 / std::max(sigma, 1.0), 0.125, 1.0);
  // At least one pixel each way, so that empty bounds still give a valid image to paint on.
  const QSize pixels(std::max(1, static_cast<int>(std::ceil(covered.width() * scale))),
                     std::max(1, static_cast<int>(std::ceil(covered.height() * scale))));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.translate(-covered.topLeft());
    draw(painter);
  }
  // The sigma shrinks with the picture: 48 gives a scale of 0.25, so the small image is blurred
  // with 12 and looks like 48 once stretched.
  gaussianBlur(image, sigma * scale);
  return {image, covered};
}

void drawIcon(QPainter& painter, Icon icon, const QRectF& box, const QColor& color, qreal pixelSize) {
  if (icon.isNull()) {
    return;
  }
  painter.save();
  painter.setFont(VelmoFonts::icons(pixelSize));
  painter.setPen(color);
  painter.drawText(box, Qt::AlignCenter, icon.text());
  painter.restore();
}

void drawSpinner(QPainter& painter, const QRectF& box, qreal stroke, const QColor& color, qreal phase) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // The pen is centred on its path, so half a stroke of inset keeps the arc inside the box.
  const QRectF arc = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  // The head runs ahead during the first half of a cycle and the tail catches up in the second.
  const qreal t = phase - std::floor(phase);
  const auto ease = [](qreal x) { return x * x * (3 - 2 * x); };
  const qreal head = 220 * ease(std::min(1.0, t * 2));
  const qreal tail = 220 * ease(std::max(0.0, t * 2 - 1));
  const qreal rotation = 360 * t * 1.5 + 90;
  // The arc spans 50 degrees at the start of a cycle, 160 at a quarter, 270 at the half, and
  // shrinks back to 50.
  const qreal sweep = 50 + head - tail;
  const int start = static_cast<int>(std::lround((rotation - tail) * 16));
  // Angles are in sixteenths of a degree and positive is counter-clockwise, hence the negated
  // values.
  painter.drawArc(arc, -start, -static_cast<int>(std::lround(sweep * 16)));
  painter.restore();
}

// Expects a font sized in pixels. From 16 with a minimum of 13 it measures 16, 15 and 14, then
// returns 13 unmeasured; a font already below the minimum keeps its size.
QFont fontToFit(QFont font, const QString& text, qreal width, int minPixelSize) {
  for (int px = font.pixelSize(); px > minPixelSize; --px) {
    font.setPixelSize(px);
    if (QFontMetricsF(font).horizontalAdvance(text) <= width) return font;
  }
  font.setPixelSize(std::min(minPixelSize, font.pixelSize()));
  return font;
}

QColor mix(const QColor& a, const QColor& b, qreal t) {
  if (t <= 0) {
    return a;
  }
  if (t >= 1) {
    return b;
  }
  // Components are not premultiplied, so mixing towards Qt::transparent, which is black with no
  // alpha, also darkens the colour.
  const auto lerp = [t](float x, float y) { return x + (y - x) * static_cast<float>(t); };
  QColor result;
  result.setRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                 lerp(a.alphaF(), b.alphaF()));
  return result;
}

void drawRowFocusRing(QPainter& painter, const QStyleOptionViewItem& option, const QRectF& row, qreal radius) {
  if (!(option.state & QStyle::State_HasFocus) || option.widget == nullptr || !option.widget->hasFocus()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colors::argb(colors::kRose), 1.5));
  painter.setBrush(Qt::NoBrush);
  // Half the pen width is taken off both the rectangle and the radius, so the ring's outer edge
  // follows the row's own corners.
  painter.drawRoundedRect(row.adjusted(0.75, 0.75, -0.75, -0.75), radius - 0.75, radius - 0.75);
  painter.restore();
}

} // namespace kit
} // namespace velmo
