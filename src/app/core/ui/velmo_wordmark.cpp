#include "core/ui/velmo_wordmark.h"

#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"

#include <QPainter>
#include <cmath>

namespace velmo {

namespace {

// A logo, drawn at its own size: the text size setting is for what is read, and a larger mark would only crowd the
// sidebar's header.
QFont wordFont(int size, QFont::Weight weight) {
  QFont font = VelmoFonts::inter(size, weight, 0.14 * size);
  font.setPixelSize(size);
  return font;
}

} // namespace

VelmoWordmark::VelmoWordmark(int size, const QString& suffix, QWidget* parent)
    : QWidget(parent), size_(size), suffix_(suffix) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize VelmoWordmark::sizeHint() const {
  // The space after the first word is measured here and drawn later, so it makes the gap before
  // the suffix.
  const qreal w = QFontMetricsF(wordFont(size_, QFont::DemiBold)).horizontalAdvance(QStringLiteral("VELMO ")) +
                  QFontMetricsF(wordFont(size_, QFont::Light)).horizontalAdvance(suffix_);
  // Line height 1.0, plus room for the descent of the font so nothing is clipped.
  return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(size_ * 1.2))};
}

void VelmoWordmark::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(colors::argb(colors::kText));
  const QFont strong = wordFont(size_, QFont::DemiBold);
  const QFont light = wordFont(size_, QFont::Light);
  const QFontMetricsF metrics(strong);
  // Centres the capitals: at height 22 and cap height 13 the baseline is 17.5, leaving 4.5 above
  // and below.
  const qreal baseline = (height() + metrics.capHeight()) / 2;
  p.setFont(strong);
  const QString word = QStringLiteral("VELMO ");
  p.drawText(QPointF(0, baseline), word);
  p.setFont(light);
  p.drawText(QPointF(metrics.horizontalAdvance(word), baseline), suffix_);
}

} // namespace velmo
