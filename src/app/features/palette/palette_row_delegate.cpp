/*
 * Draws one result row from the PaletteRow behind the index rather than through the model's roles.
 * paint() works inwards from both ends: the icon fixes the left edge of the text, the shortcut and
 * then the detail move the right edge in, and the title gets what remains. matchFormats() finds
 * the letters to mark by running FuzzyMatch again on the row's folded key.
 */
#include "features/palette/palette_row_delegate.h"

#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/kit_paint.h"
#include "features/palette/fuzzy_match.h"
#include "features/palette/palette_result_model.h"

#include <QPainter>
#include <QTextLayout>

namespace velmo {

using colors::argb;

namespace {

constexpr int kPad = 12;
constexpr int kIconSize = 18;
constexpr int kGap = 12;
constexpr int kCapPadX = 7;
constexpr int kCapHeight = 22;

// The title with the letters of the match in rose and semibold.
QList<QTextLayout::FormatRange> matchFormats(const PaletteRow& row, const QString& query) {
  QList<QTextLayout::FormatRange> formats;
  if (query.isEmpty() || row.key.size() != row.title.size()) return formats;
  QTextCharFormat marked;
  marked.setForeground(argb(colors::kRose));
  marked.setFontWeight(QFont::DemiBold);
  for (const qsizetype at : FuzzyMatch::positions(query, row.key)) {
    // Neighbouring letters join into one range: positions 0, 1, 2 and 5 give a range of length 3
    // at 0 and one of length 1 at 5.
    if (!formats.isEmpty() && formats.last().start + formats.last().length == at) {
      ++formats.last().length;
    } else {
      formats.append({static_cast<int>(at), 1, marked});
    }
  }
  return formats;
}

void drawTitle(QPainter& p, const QRectF& box, const PaletteRow& row, const QString& query) {
  const QFont font = VelmoFonts::inter(14, QFont::Medium);
  const QFontMetricsF metrics(font);
  QTextLayout layout(metrics.elidedText(row.title, Qt::ElideRight, box.width()), font);
  layout.setFormats(matchFormats(row, query));
  layout.beginLayout();
  QTextLine line = layout.createLine();
  // Only one line is created, so text that wrapped would not be drawn; the extra pixel leaves room
  // for rounding in the measured width.
  line.setLineWidth(box.width() + 1);
  layout.endLayout();
  p.setPen(argb(colors::kText));
  layout.draw(&p, QPointF(box.left(), box.center().y() - line.height() / 2));
}

} // namespace

QSize PaletteRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), kRowHeight};
}

void PaletteRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The cast needs the view to use PaletteResultModel directly: behind a proxy model the row would
  // stay unpainted.
  const auto* model = qobject_cast<const PaletteResultModel*>(index.model());
  const PaletteRow* row = model != nullptr ? model->rowAt(index.row()) : nullptr;
  if (row == nullptr) return;
  QPainter& p = *painter;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // One pixel less above and below leaves a gap of two between the tiles of neighbouring rows.
  const QRectF tile = QRectF(option.rect).adjusted(0, 1, 0, -1);
  const bool current = option.state & QStyle::State_Selected;
  if (current || (option.state & QStyle::State_MouseOver)) {
    p.setPen(current ? QPen(argb(0x66C21E4A), 1) : Qt::NoPen);
    p.setBrush(current ? argb(0x38C21E4A) : argb(colors::kHover));
    // A pen one pixel wide is centred on its path, so the half-pixel inset puts the border on
    // whole pixels.
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
  }
  qreal x = tile.left() + kPad;
  const QColor iconColor = current ? argb(colors::kRose) : argb(colors::kTextSecondary);
  kit::drawIcon(p, row->icon, QRectF(x, tile.center().y() - kIconSize / 2.0, kIconSize, kIconSize), iconColor,
                kIconSize);
  x += kIconSize + kGap;

  qreal right = tile.right() - kPad;
  if (!row->shortcut.isEmpty()) {
    const QFont capFont = VelmoFonts::inter(11, QFont::Medium);
    const qreal capWidth = QFontMetricsF(capFont).horizontalAdvance(row->shortcut) + 2 * kCapPadX;
    const QRectF cap(right - capWidth, tile.center().y() - kCapHeight / 2.0, capWidth, kCapHeight);
    p.setPen(QPen(argb(0x1FFFFFFF), 1));
    p.setBrush(argb(0x0DFFFFFF));
    p.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.setFont(capFont);
    p.setPen(argb(colors::kTextSecondary));
    p.drawText(cap, Qt::AlignCenter, row->shortcut);
    right = cap.left() - kGap;
  }
  if (!row->detail.isEmpty()) {
    const TextStyle caption = TextStyles::caption();
    const QFontMetricsF metrics(caption.font);
    // The detail takes at most 40% of the space left, so a long folder name cannot crowd out the
    // title. With x at 42 and right at 542 it gets up to 200, and after the gap the title keeps
    // 288.
    const qreal width = std::min(metrics.horizontalAdvance(row->detail), (right - x) * 0.4);
    const QRectF box(right - width, tile.top(), width, tile.height());
    p.setFont(caption.font);
    p.setPen(caption.color);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignRight, metrics.elidedText(row->detail, Qt::ElideRight, width));
    right = box.left() - kGap;
  }
  drawTitle(p, QRectF(x, tile.top(), std::max<qreal>(0, right - x), tile.height()), *row, model->query());
  p.restore();
}

} // namespace velmo
