/*
 * Paints a single line of text, shortening it anew at each paint to the current width. The size
 * hints measure the full text, so a layout can offer enough room before anything is cut.
 */
#include "features/settings/elided_line.h"

#include "core/ui/text_size_watch.h"

#include <QPainter>
#include <algorithm>

namespace velmo {

ElidedLine::ElidedLine(const QString& text, const TextStyle& style, QWidget* parent)
    : QWidget(parent), text_(text), style_(style) {
  setToolTip(text);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  applyStyle();
  whenTextSizeChanges(*this, [this] {
    style_ = style_.atCurrentTextSize();
    applyStyle();
  });
}

void ElidedLine::applyStyle() {
  setFont(style_.font);
  // The larger of the two heights wins, so a font taller than the style's line is not clipped.
  setFixedHeight(std::max(fontMetrics().height(), static_cast<int>(style_.lineHeight)));
  updateGeometry();
  update();
}

QSize ElidedLine::sizeHint() const {
  // One spare pixel: text 120 wide asks for 121.
  return {fontMetrics().horizontalAdvance(text_) + 1, height()};
}

QSize ElidedLine::minimumSizeHint() const {
  // Room for a first letter and the ellipsis.
  return {fontMetrics().horizontalAdvance(QStringLiteral("W…")), height()};
}

void ElidedLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(style_.color);
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text_, Qt::ElideRight, width()));
}

} // namespace velmo
