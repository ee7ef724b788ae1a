/*
 * Paints the mark into a pixmap on the first paint event and copies that pixmap to the widget
 * afterwards.
 */
#include "core/ui/velmo_mark.h"

#include <QPainter>

namespace velmo {

VelmoMark::VelmoMark(int size, QWidget* parent) : QWidget(parent), size_(size) {
  setFixedSize(size_, size_);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VelmoMark::paintEvent(QPaintEvent*) {
  const qreal dpr = devicePixelRatioF();
  // A screen with another scale factor repaints the cache: size 72 at 1.5 gives 108 by 108 pixels.
  if (cache_.isNull() || !qFuzzyCompare(cache_.devicePixelRatio(), dpr)) {
    QPixmap pixmap(QSize(size_, size_) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    MarkPainter().paint(p, QSizeF(size_, size_));
    p.end();
    cache_ = pixmap;
  }
  QPainter p(this);
  p.drawPixmap(0, 0, cache_);
}

} // namespace velmo
