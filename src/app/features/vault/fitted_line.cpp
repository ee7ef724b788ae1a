/*
 * Draws a single line of text in a font chosen anew from the current width each time it is needed.
 * Nothing about the fit is stored, so painting, the whole-text check and the tooltip agree as long
 * as they all go through shownFont. A new text, width or text size updates the tooltip.
 */
#include "features/vault/fitted_line.h"

#include "core/ui/kit_paint.h"
#include "core/ui/text_size_watch.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace velmo {

// The minimum is capped at the style's own size, and its share is kept for later text sizes: 14 of
// 28 is 0.5, so at 36 the minimum becomes 18. The max avoids dividing by a pixel size below 1.
FittedLine::FittedLine(const TextStyle& style, int minPixelSize, QWidget* parent)
    : QWidget(parent), style_(style), minPixelSize_(std::min(minPixelSize, style.font.pixelSize())),
      smallestShare_(static_cast<qreal>(minPixelSize_) / std::max(1, style.font.pixelSize())) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  applyStyle();
  whenTextSizeChanges(*this, [this] {
    style_ = style_.atCurrentTextSize();
    // The smallest size keeps its share of the full one.
    minPixelSize_ = std::max(1, static_cast<int>(std::lround(style_.font.pixelSize() * smallestShare_)));
    applyStyle();
  });
}

void FittedLine::applyStyle() {
  setFont(style_.font);
  // fontMetrics() measures the widget's font, so setFont has to come first.
  setFixedHeight(std::max(fontMetrics().height(), static_cast<int>(style_.lineHeight)));
  updateGeometry();
  updateToolTip();
  update();
}

void FittedLine::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  updateToolTip();
  update();
}

QFont FittedLine::shownFont() const {
  return kit::fontToFit(style_.font, text_, width(), minPixelSize_);
}

bool FittedLine::showsWholeText() const {
  return QFontMetricsF(shownFont()).horizontalAdvance(text_) <= width();
}

QSize FittedLine::sizeHint() const {
  // The extra pixel leaves room for a fractional width that whole-pixel metrics round away.
  return {fontMetrics().horizontalAdvance(text_) + 1, height()};
}

QSize FittedLine::minimumSizeHint() const {
  return {fontMetrics().horizontalAdvance(QStringLiteral("W…")), height()};
}

void FittedLine::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QFont font = shownFont();
  painter.setFont(font);
  painter.setPen(style_.color);
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(font).elidedText(text_, Qt::ElideRight, width()));
}

void FittedLine::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateToolTip();
}

void FittedLine::updateToolTip() {
  // A smaller or cut line is still readable in full on hover.
  const bool full = shownFont().pixelSize() == style_.font.pixelSize() && showsWholeText();
  setToolTip(full ? QString() : text_);
}

} // namespace velmo
