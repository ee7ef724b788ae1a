/*
 * Paints one icon glyph centred in a square of fixed size that lets mouse events through to what
 * lies beneath; the setters store the new value and schedule a repaint, without any relayout.
 */
#include "core/ui/icon_view.h"

#include "core/ui/kit_paint.h"

#include <QPainter>

namespace velmo {

IconView::IconView(Icon icon, int pixelSize, const QColor& color, QWidget* parent)
    : QWidget(parent), icon_(icon), size_(pixelSize), color_(color) {
  setFixedSize(size_, size_);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::setIcon(Icon icon) {
  icon_ = icon;
  update();
}

void IconView::setColor(const QColor& color) {
  color_ = color;
  update();
}

void IconView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  kit::drawIcon(p, icon_, QRectF(rect()), color_, size_);
}

} // namespace velmo
