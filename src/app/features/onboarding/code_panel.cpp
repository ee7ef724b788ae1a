#include "features/onboarding/code_panel.h"

#include "core/state/handover_approval.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace velmo {

namespace {

constexpr qreal kDigitSize = 38;
constexpr int kPanelHeight = 84;
constexpr qreal kRadius = 18;
constexpr qreal kGroupGap = 0.55; // a space between the groups, in cells

} // namespace

CodePanel::CodePanel(const QString& code, QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCode(code);
}

void CodePanel::setCode(const QString& code) {
  text_ = HandoverApproval::displayCode(code);
  setAccessibleName(text_);
  updateGeometry();
  update();
}

void CodePanel::setDimmed(bool dimmed) {
  dimmed_ = dimmed;
  update();
}

QFont CodePanel::digitFont() const {
  return VelmoFonts::inter(kDigitSize, QFont::DemiBold);
}

QSize CodePanel::sizeHint() const {
  const QFontMetricsF metrics(digitFont());
  const qreal cell = metrics.horizontalAdvance(QStringLiteral("0")) * 1.18;
  return {qCeil(cell * (std::max<qsizetype>(text_.size(), 7) + 1)) + 48, kPanelHeight};
}

// Each character sits centred in a cell of one width, so proportional digits line up like a fixed-width face.
void CodePanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(colors::argb(colors::kOutline), 1));
  p.setBrush(colors::argb(0x0DFFFFFF));
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

  // No code yet (the devices are still exchanging their values): dim dots stand where the digits will be.
  const QString shown = text_.isEmpty() ? QStringLiteral("··· ···") : text_;
  p.setOpacity(dimmed_ || text_.isEmpty() ? 0.4 : 1.0);
  p.setFont(digitFont());
  p.setPen(colors::argb(colors::kText));
  const QFontMetricsF metrics(p.font());
  const qreal cell = metrics.horizontalAdvance(QStringLiteral("0")) * 1.18;
  qreal total = 0;
  for (const QChar c : shown)
    total += c == QLatin1Char(' ') ? cell * kGroupGap : cell;
  qreal x = (width() - total) / 2;
  for (const QChar c : shown) {
    if (c == QLatin1Char(' ')) {
      x += cell * kGroupGap;
      continue;
    }
    p.drawText(QRectF(x, 0, cell, height()), Qt::AlignCenter, QString(c));
    x += cell;
  }
}

} // namespace velmo
