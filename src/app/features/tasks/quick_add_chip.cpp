/*
 * Draws and sizes one removable pill: an icon, a label and a close mark. sizeHint adds up the same
 * constants that paintEvent lays out from both ends, so a new padding or gap has to go into both.
 * The removal callback goes straight to the VTappable base, and the key handling only widens the
 * keys that count as activation.
 */
#include "features/tasks/quick_add_chip.h"

#include "core/l10n/l10n.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/kit_paint.h"
#include "core/ui/v_badge.h"

#include <QPainter>
#include <cmath>

namespace velmo {

namespace {
constexpr int kHeight = 26;
constexpr int kPadX = 10;
constexpr int kIconSize = 14;
constexpr int kGap = 6;
constexpr int kCloseSize = 14;

QFont chipFont() {
  return VelmoFonts::inter(12, QFont::Medium);
}
} // namespace

QuickAddChip::QuickAddChip(Icon icon, const QString& label, std::function<void()> onRemove, QWidget* parent)
    : VTappable(std::move(onRemove), parent), icon_(icon), label_(label) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  const QString remove = velmo::tr(QStringLiteral("Убрать"), QStringLiteral("Remove"));
  setToolTip(remove);
  setAccessibleName(label + QStringLiteral(" — ") + remove);
}

QSize QuickAddChip::sizeHint() const {
  const qreal text = QFontMetricsF(chipFont()).horizontalAdvance(label_);
  // Fixed parts take 2 * 10 + 14 + 6 + 6 + 14 = 60, so a label 70.3 wide gives 131. Rounding down
  // would leave the label short of room.
  return {static_cast<int>(std::ceil(2 * kPadX + kIconSize + kGap + text + kGap + kCloseSize)), kHeight};
}

bool QuickAddChip::isActivationKey(int key) const {
  return key == Qt::Key_Delete || key == Qt::Key_Backspace || VTappable::isActivationKey(key);
}

void QuickAddChip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ToneColors tone = toneColors(VBadgeTone::wine);
  // The half-pixel inset keeps the 1-wide outline inside the widget and on whole pixels.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(isHovered() ? tone.foreground : QColor(colors::argb(0x66C21E4A)), 1));
  p.setBrush(tone.background);
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  qreal x = kPadX;
  kit::drawIcon(p, icon_, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), tone.foreground, kIconSize);
  x += kIconSize + kGap;
  p.setFont(chipFont());
  p.setPen(colors::argb(colors::kText));
  // The close mark is placed from the right edge; the label gets what lies between.
  const qreal closeX = width() - kPadX - kCloseSize;
  p.drawText(QRectF(x, 0, closeX - kGap - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
  kit::drawIcon(p, icons::kClose, QRectF(closeX, (height() - kCloseSize) / 2.0, kCloseSize, kCloseSize),
                isHovered() ? colors::argb(colors::kText) : colors::argb(colors::kTextMuted), kCloseSize);
  paintFocusRing(p, height() / 2.0);
}

} // namespace velmo
