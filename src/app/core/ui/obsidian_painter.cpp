#include "core/ui/obsidian_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

#include "core/theme/velmo_colors.h"

namespace velmo {

using colors::argb;

namespace {

struct CircleSpec {
  qreal radius;
  QRgb color;
  qreal opacity;
  qreal sigma;
  qreal fx;
  qreal fy;
};

constexpr CircleSpec kCircles[2] = {
    {260, colors::kDeepWine, 0.45, 156, 0.15, 0.2},
    {280, colors::kDeepWine2, 0.25, 168, 0.85, 0.8},
};

// The radial base: brightest near (10 %, 6 %) of the canvas, fading to black at 1.5 shorter sides. It has no
// detail, so it is drawn at a sixth of the size and stretched smoothly.
QImage radialBase(const QSize& pixels) {
  constexpr int kScale = 6;
  const QSize small(std::max(1, pixels.width() / kScale), std::max(1, pixels.height() / kScale));
  QImage image(small, QImage::Format_RGB32);
  QPainter p(&image);
  const qreal w = small.width();
  const qreal h = small.height();
  QRadialGradient gradient(QPointF(0.1 * w, 0.06 * h), 1.5 * std::min(w, h));
  gradient.setColorAt(0, argb(colors::kSurface2));
  gradient.setColorAt(0.3, argb(colors::kSurface));
  gradient.setColorAt(0.62, argb(colors::kBackground));
  gradient.setColorAt(1, Qt::black);
  p.fillRect(QRectF(0, 0, w, h), gradient);
  p.end();
  return image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

const BlurredSprite& ObsidianPainter::circle(int index) {
  BlurredSprite& cached = circles_[index];
  if (cached.isNull()) {
    const CircleSpec& spec = kCircles[index];
    const QRectF bounds(-spec.radius, -spec.radius, 2 * spec.radius, 2 * spec.radius);
    cached = kit::blurredSprite(bounds, spec.sigma, [&](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(colors::withOpacity(spec.color, spec.opacity));
      p.drawEllipse(bounds);
    });
  }
  return cached;
}

void ObsidianPainter::paintDecor(QPainter& painter, const QSize& size) {
  const qreal w = size.width();
  const qreal h = size.height();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 2; ++i) {
    painter.save();
    painter.translate(kCircles[i].fx * w, kCircles[i].fy * h);
    circle(i).draw(painter);
    painter.restore();
  }
  QPainterPath curve;
  curve.moveTo(-20, 0.73 * h);
  curve.cubicTo(0.2 * w, 0.64 * h, 0.42 * w, 0.82 * h, 0.62 * w, 0.69 * h);
  curve.cubicTo(0.8 * w, 0.56 * h, 0.9 * w, 0.48 * h, w + 20, 0.53 * h);
  painter.setPen(QPen(colors::withOpacity(colors::kWine, 0.15), 1.2));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(curve);
  painter.restore();
}

void ObsidianPainter::paint(QPainter& painter, const QSize& size, qreal devicePixelRatio) {
  if (size.isEmpty()) {
    return;
  }
  if (frame_.isNull() || frameSize_ != size || frameRatio_ != devicePixelRatio) {
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    QImage image = radialBase(pixels);
    image.setDevicePixelRatio(devicePixelRatio);
    {
      QPainter p(&image);
      paintDecor(p, size);
    }
    frame_ = QPixmap::fromImage(std::move(image));
    frameSize_ = size;
    frameRatio_ = devicePixelRatio;
  }
  painter.drawPixmap(QPointF(0, 0), frame_);
}

void ObsidianPainter::clearCache() {
  circles_[0] = {};
  circles_[1] = {};
  frame_ = {};
}

}  // namespace velmo
