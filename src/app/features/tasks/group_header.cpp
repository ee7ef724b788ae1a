/*
 * Paints a group header from left to right: title, count and, for a group that folds, a chevron.
 * Nothing is kept between calls; the caller passes in the row and the look, and highlight gives it
 * the same rectangle that paint fills.
 */
#include "features/tasks/group_header.h"

#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"

#include <QPainter>

namespace velmo {

using colors::argb;

namespace {
constexpr int kSidePad = 12;
constexpr int kGap = 8;
} // namespace

// The first step must match the box in paint, and the second widens it by 4 above and 2 below. A
// row at y 0 with height 46 has its box at 14 with height 28 and its highlight at 10 with height
// 34.
QRectF GroupHeader::highlight(const QRect& row) {
  return QRectF(row.adjusted(0, 14, 0, -4)).adjusted(0, -4, 0, 2);
}

void GroupHeader::paint(QPainter& p, const QRect& row, const Look& look, bool highlighted) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const QRect box = row.adjusted(0, 14, 0, -4);
  // This tests whether a fold state exists, not its value, so a folded group is highlighted too
  // and a group that cannot fold is not.
  if (look.expanded && highlighted) {
    p.setPen(Qt::NoPen);
    p.setBrush(argb(colors::kHover));
    p.drawRoundedRect(highlight(row), 10, 10);
  }
  const TextStyle overline = TextStyles::overline();
  const QString title = look.title.toUpper();
  p.setFont(overline.font);
  p.setPen(look.danger ? argb(colors::kDanger) : overline.color);
  // Measured on the upper-case text that is drawn, since the count is placed right after it. The
  // extra 2 in the text rectangles is slack against clipping.
  const int titleWidth = QFontMetrics(overline.font).horizontalAdvance(title);
  int x = box.left() + kSidePad;
  p.drawText(QRect(x, box.top(), titleWidth + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, title);
  x += titleWidth + kGap;
  const TextStyle caption = TextStyles::caption();
  const QString countText = QString::number(look.count);
  p.setFont(caption.font);
  p.setPen(caption.color);
  const int countWidth = QFontMetrics(caption.font).horizontalAdvance(countText);
  p.drawText(QRect(x, box.top(), countWidth + 2, box.height()), Qt::AlignVCenter | Qt::AlignLeft, countText);
  if (look.expanded) {
    x += countWidth + 4;
    const Icon chevron = *look.expanded ? icons::kExpandMore : icons::kChevronRight;
    kit::drawIcon(p, chevron, QRectF(x, box.center().y() - 9, 18, 18), argb(colors::kTextMuted), 18);
  }
  p.restore();
}

} // namespace velmo
