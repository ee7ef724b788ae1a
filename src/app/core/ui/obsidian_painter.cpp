#include "core/ui/obsidian_painter.h"

#include "core/theme/velmo_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmo {

namespace {

struct CircleSpec {
  double radius;
  QRgb color;
  double opacity;
  double sigma;
  double fx;
  double fy;
};

constexpr CircleSpec kCircles[2] = {
    {260, colors::kDeepWine, 0.45, 156, 0.15, 0.2},
    {280, colors::kDeepWine2, 0.25, 168, 0.85, 0.8},
};

struct Stop {
  float at;
  QRgb color;
};

constexpr Stop kStops[4] = {
    {0.0f, colors::kSurface2}, {0.3f, colors::kSurface}, {0.62f, colors::kBackground}, {1.0f, 0xFF000000}};

struct Rgb {
  float r, g, b;
};

Rgb toRgb(QRgb c) {
  return {float(qRed(c)), float(qGreen(c)), float(qBlue(c))};
}

// The modified Bessel function I0 by the classic polynomial fits (relative error below 2e-7), far cheaper than
// the general special function for the few thousand values the profiles need.
double besselI0(double x) {
  const double ax = std::abs(x);
  if (ax < 3.75) {
    const double t = (ax / 3.75) * (ax / 3.75);
    return 1 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
  }
  const double t = 3.75 / ax;
  return std::exp(ax) / std::sqrt(ax) *
         (0.39894228 +
          t * (0.01328592 +
               t * (0.00225319 +
                    t * (-0.00157565 +
                         t * (0.00916281 +
                              t * (-0.02057706 + t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))));
}

// The coverage of a disc blurred by a Gaussian, as a function of the distance from its centre: the integral over
// the disc of the two-dimensional Gaussian around that point (a Rice distribution's cumulative form).
class DiscProfile {
public:
  explicit DiscProfile(const CircleSpec& spec) : reach_(spec.radius + 3 * spec.sigma) {
    constexpr int kSteps = 96;
    const double s2 = spec.sigma * spec.sigma;
    for (size_t i = 0; i < kSize; ++i) {
      const double d = reach_ * static_cast<double>(i) / (kSize - 1);
      double sum = 0;
      for (int k = 0; k < kSteps; ++k) {
        const double r = spec.radius * (k + 0.5) / kSteps;
        sum += r / s2 * std::exp(-(r * r + d * d) / (2 * s2)) * besselI0(r * d / s2);
      }
      values_[i] = static_cast<float>(sum * spec.radius / kSteps);
    }
  }

  float at(float distance) const {
    const float x = distance / static_cast<float>(reach_) * (kSize - 1);
    if (x >= kSize - 1) {
      return 0;
    }
    const auto i = static_cast<size_t>(x);
    const float f = x - static_cast<float>(i);
    return values_[i] + (values_[i + 1] - values_[i]) * f;
  }

private:
  static constexpr size_t kSize = 384;
  double reach_;
  std::array<float, kSize> values_{};
};

// Computed once per process; they do not depend on the canvas.
const DiscProfile& profile(int index) {
  static const DiscProfile profiles[2] = {DiscProfile(kCircles[0]), DiscProfile(kCircles[1])};
  return profiles[index];
}

inline float distance(float dx, float dy) {
  return std::sqrt(dx * dx + dy * dy);
}

// Triangular noise in -1..1 on a 64 x 64 tile: added before the final rounding, it hides the 8-bit steps of the
// dark, slow gradients.
const std::array<float, 64 * 64>& ditherTile() {
  static const std::array<float, 64 * 64> tile = [] {
    std::array<float, 64 * 64> values{};
    uint32_t state = 0x9E3779B9u;
    const auto next = [&state] {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      return static_cast<float>(state & 0xFFFF) / 65535.0f;
    };
    for (float& v : values) {
      v = next() + next() - 1.0f;
    }
    return values;
  }();
  return tile;
}

// The radial base and the two blurred circles carry no detail: they are computed in floating point on a grid of
// one sample per four pixels, then interpolated to full size and dithered in one pass.
QImage smoothLayers(const QSize& size, qreal devicePixelRatio) {
  constexpr int kStep = 4;
  const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
  const int gw = pixels.width() / kStep + 2;
  const int gh = pixels.height() / kStep + 2;
  const float w = static_cast<float>(size.width());
  const float h = static_cast<float>(size.height());
  const float toLogical = static_cast<float>(kStep / devicePixelRatio);
  const float gx = 0.1f * w;
  const float gy = 0.06f * h;
  const float gRadius = 1.5f * std::min(w, h);
  Rgb stops[4];
  for (int i = 0; i < 4; ++i) {
    stops[i] = toRgb(kStops[i].color);
  }
  const Rgb circleColour[2] = {toRgb(kCircles[0].color), toRgb(kCircles[1].color)};
  const float cx[2] = {static_cast<float>(kCircles[0].fx) * w, static_cast<float>(kCircles[1].fx) * w};
  const float cy[2] = {static_cast<float>(kCircles[0].fy) * h, static_cast<float>(kCircles[1].fy) * h};
  const DiscProfile* discs[2] = {&profile(0), &profile(1)};

  // Grid sample (i, j) lies at device pixel (i * kStep, j * kStep).
  std::vector<Rgb> grid(static_cast<size_t>(gw) * static_cast<size_t>(gh));
  for (int j = 0; j < gh; ++j) {
    const float ly = static_cast<float>(j) * toLogical;
    for (int i = 0; i < gw; ++i) {
      const float lx = static_cast<float>(i) * toLogical;
      const float t = std::min(1.0f, distance(lx - gx, ly - gy) / gRadius);
      int s = 0;
      while (s < 2 && t > kStops[s + 1].at) {
        ++s;
      }
      const float f = (t - kStops[s].at) / (kStops[s + 1].at - kStops[s].at);
      Rgb c{stops[s].r + (stops[s + 1].r - stops[s].r) * f, stops[s].g + (stops[s + 1].g - stops[s].g) * f,
            stops[s].b + (stops[s + 1].b - stops[s].b) * f};
      for (int k = 0; k < 2; ++k) {
        const float a = static_cast<float>(kCircles[k].opacity) * discs[k]->at(distance(lx - cx[k], ly - cy[k]));
        c.r += (circleColour[k].r - c.r) * a;
        c.g += (circleColour[k].g - c.g) * a;
        c.b += (circleColour[k].b - c.b) * a;
      }
      grid[static_cast<size_t>(j) * static_cast<size_t>(gw) + static_cast<size_t>(i)] = c;
    }
  }

  const std::array<float, 64 * 64>& noise = ditherTile();
  QImage image(pixels, QImage::Format_RGB32);
  for (int y = 0; y < pixels.height(); ++y) {
    const int j = y / kStep;
    const float wy = static_cast<float>(y % kStep) / kStep;
    const Rgb* top = &grid[static_cast<size_t>(j) * static_cast<size_t>(gw)];
    const Rgb* bottom = top + gw;
    const float* noiseRow = &noise[static_cast<size_t>(y & 63) * 64];
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int i = 0; i + 1 < gw; ++i) {
      // Interpolate down the two columns once, then across the kStep pixels between them.
      const Rgb l{top[i].r + (bottom[i].r - top[i].r) * wy, top[i].g + (bottom[i].g - top[i].g) * wy,
                  top[i].b + (bottom[i].b - top[i].b) * wy};
      const Rgb r{top[i + 1].r + (bottom[i + 1].r - top[i + 1].r) * wy,
                  top[i + 1].g + (bottom[i + 1].g - top[i + 1].g) * wy,
                  top[i + 1].b + (bottom[i + 1].b - top[i + 1].b) * wy};
      const int x0 = i * kStep;
      const int x1 = std::min(x0 + kStep, pixels.width());
      for (int x = x0; x < x1; ++x) {
        const float wx = static_cast<float>(x - x0) / kStep;
        const float n = noiseRow[x & 63] + 0.5f;
        const auto q = [n](float v) { return std::clamp(static_cast<int>(v + n), 0, 255); };
        line[x] = qRgb(q(l.r + (r.r - l.r) * wx), q(l.g + (r.g - l.g) * wx), q(l.b + (r.b - l.b) * wx));
      }
    }
  }
  image.setDevicePixelRatio(devicePixelRatio);
  return image;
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

} // namespace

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

void ObsidianPainter::clearCache() {
  frame_ = {};
}

} // namespace velmo
