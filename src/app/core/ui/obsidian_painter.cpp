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

BlurredSprite makeCircle(const CircleSpec& spec) {
  const QRectF bounds(-spec.radius, -spec.radius, 2 * spec.radius, 2 * spec.radius);
  return kit::blurredSprite(bounds, spec.sigma, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(spec.color, spec.opacity));
    p.drawEllipse(bounds);
  });
}

// Built on first use and never changed afterwards.
const BlurredSprite& circle(int index) {
  static const BlurredSprite circles[2] = {makeCircle(kCircles[0]), makeCircle(kCircles[1])};
  return circles[index];
}

void drawCircles(QPainter& painter, const QSizeF& size) {
  for (int i = 0; i < 2; ++i) {
    painter.save();
    painter.translate(kCircles[i].fx * size.width(), kCircles[i].fy * size.height());
    circle(i).draw(painter);
    painter.restore();
  }
}

void drawCurve(QPainter& painter, const QSizeF& size) {
  const qreal w = size.width();
  const qreal h = size.height();
  QPainterPath curve;
  curve.moveTo(-20, 0.73 * h);
  curve.cubicTo(0.2 * w, 0.64 * h, 0.42 * w, 0.82 * h, 0.62 * w, 0.69 * h);
  curve.cubicTo(0.8 * w, 0.56 * h, 0.9 * w, 0.48 * h, w + 20, 0.53 * h);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colors::withOpacity(colors::kWine, 0.15), 1.2));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(curve);
  painter.restore();
}

// The radial base and the blurred circles carry no detail, so they are composed at half the resolution and
// stretched once; only the thin curve is drawn at full resolution.
QImage smoothLayers(const QSize& size, qreal devicePixelRatio) {
  constexpr qreal kScale = 0.5;
  const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
  const QSize small(std::max(1, qRound(pixels.width() * kScale)), std::max(1, qRound(pixels.height() * kScale)));
  QImage image(small, QImage::Format_RGB32);
  {
    QPainter p(&image);
    p.scale(small.width() / qreal(size.width()), small.height() / qreal(size.height()));
    const qreal w = size.width();
    const qreal h = size.height();
    QRadialGradient gradient(QPointF(0.1 * w, 0.06 * h), 1.5 * std::min(w, h));
    gradient.setColorAt(0, argb(colors::kSurface2));
    gradient.setColorAt(0.3, argb(colors::kSurface));
    gradient.setColorAt(0.62, argb(colors::kBackground));
    gradient.setColorAt(1, Qt::black);
    p.fillRect(QRectF(0, 0, w, h), gradient);
    drawCircles(p, QSizeF(size));
  }
  QImage full = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  full.setDevicePixelRatio(devicePixelRatio);
  return full;
}

}  // namespace

void ObsidianPainter::paintDecor(QPainter& painter, const QSize& size) {
  drawCircles(painter, QSizeF(size));
  drawCurve(painter, QSizeF(size));
}

void ObsidianPainter::paint(QPainter& painter, const QSize& size, qreal devicePixelRatio) {
  if (size.isEmpty()) {
    return;
  }
  if (frame_.isNull() || frameSize_ != size || frameRatio_ != devicePixelRatio) {
    frame_ = smoothLayers(size, devicePixelRatio);
    QPainter p(&frame_);
    drawCurve(p, QSizeF(size));
    frameSize_ = size;
    frameRatio_ = devicePixelRatio;
  }
  painter.drawImage(QPointF(0, 0), frame_);
}

void ObsidianPainter::clearCache() { frame_ = {}; }

}  // namespace velmo
