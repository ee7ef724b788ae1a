/*
 * Paints a single line of text by hand, cutting it with an ellipsis on each repaint to fit the
 * current width, so a resize needs no stored shortened copy.
 */
#include "features/settings/elided_line.h"

#include <QPainter>
#include <algorithm>

namespace velmo {

ElidedLine::ElidedLine(const QString& text, const TextStyle& style, QWidget* parent)
    : QWidget(parent), text_(text), color_(style.color) {
  setFont(style.font);
  setToolTip(text);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setFixedHeight(std::max(fontMetrics().height(), static_cast<int>(style.lineHeight)));
}

QSize ElidedLine::sizeHint() const {
  // The spare pixel leaves a margin, so text given its preferred width is not elided.
  return {fontMetrics().horizontalAdvance(text_) + 1, height()};
}

QSize ElidedLine::minimumSizeHint() const {
  // Room for a first letter and the ellipsis.
  return {fontMetrics().horizontalAdvance(QStringLiteral("W…")), height()};
}

void ElidedLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(color_);
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text_, Qt::ElideRight, width()));
}

} // namespace velmo
