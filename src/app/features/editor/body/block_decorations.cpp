/*
 * Draws the parts of a note that are not text, in two passes around the text itself: boxes and
 * bars behind it, then markers and placeholders in front. Both passes walk the blocks that meet
 * the painted area and derive their positions from the laid-out lines, so a block without lines
 * gets no decoration. Type, depth, number and checked state are read from the document at each
 * paint, and nothing is cached here. The check box area is shared by painting and by callers that
 * need the box's place.
 */
#include "features/editor/body/block_decorations.h"

#include "core/l10n/l10n.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"
#include "features/editor/body/check_box_animations.h"
#include "features/editor/editing/block_commands.h"
#include "features/editor/editing/block_editing.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/block_look.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace velmo {
namespace {

constexpr qreal kCodeRadius = 14;
constexpr QRgb kCodeFill = 0x731E050F;
constexpr QRgb kCodeBorder = 0x14FFFFFF;
constexpr qreal kCheckSize = 18;
constexpr qreal kCheckTap = 28;
constexpr qreal kBulletBox = 22;
constexpr qreal kBulletSize = 6;

// A missing or non-boolean "checked" counts as unchecked.
bool isTodoChecked(const QTextBlock& block) {
  const DocJson data = blockInfo(block).data;
  const auto checked = data.find("checked");
  return checked != data.end() && checked->is_boolean() && checked->get<bool>();
}

int depthOf(const QTextBlock& block) {
  return block.blockFormat().intProperty(blockprop::kDepth);
}

} // namespace

// Other types, and no type at all, give an empty string, which paintInFront takes as having no
// hint to draw.
QString placeholderFor(std::optional<BlockType> type) {
  if (type == BlockType::paragraph) {
    return velmo::tr(QStringLiteral("Начните писать или нажмите «/»"), QStringLiteral("Start typing or press “/”"));
  }
  if (type == BlockType::todoList) return velmo::tr(QStringLiteral("Задача"), QStringLiteral("To-do"));
  if (type == BlockType::bulletedList || type == BlockType::numberedList) {
    return velmo::tr(QStringLiteral("Элемент списка"), QStringLiteral("List item"));
  }
  if (type == BlockType::quote) return velmo::tr(QStringLiteral("Цитата"), QStringLiteral("Quote"));
  if (type == BlockType::heading) return velmo::tr(QStringLiteral("Заголовок"), QStringLiteral("Heading"));
  return {};
}

// Both arguments are kept as references, so they must outlive this object; a changed style shows
// at the next paint.
BlockDecorations::BlockDecorations(const QTextDocument& document, const EditorStyle& style)
    : document_(document), style_(style) {}

void BlockDecorations::forEachVisible(const QRectF& area, const std::function<void(const QTextBlock&)>& visit) const {
  QAbstractTextDocumentLayout* layout = document_.documentLayout();
  // The fuzzy hit gives the nearest text position even when the point is not on a character; a
  // result of -1 is raised to 0 below, which starts the walk at the first block.
  const int start = layout->hitTest(QPointF(area.left() + 1, area.top()), Qt::FuzzyHit);
  // One block back: a block's decorations may reach above its own box.
  QTextBlock block = document_.findBlock(std::max(start, 0));
  if (block.previous().isValid()) block = block.previous();
  for (; block.isValid(); block = block.next()) {
    const QRectF box = layout->blockBoundingRect(block);
    if (box.top() > area.bottom()) break;
    if (box.bottom() < area.top() || tableOf(block) != nullptr) continue;
    visit(block);
  }
}

QRectF BlockDecorations::textLines(const QTextBlock& block) const {
  const QTextLayout* layout = block.layout();
  if (layout == nullptr || layout->lineCount() == 0) return {};
  QRectF lines;
  for (int i = 0; i < layout->lineCount(); ++i)
    lines |= layout->lineAt(i).rect();
  // Line rectangles are relative to the block's layout; adding the layout's position makes them
  // document coordinates.
  return lines.translated(layout->position());
}

QRectF BlockDecorations::firstLine(const QTextBlock& block) const {
  const QTextLayout* layout = block.layout();
  if (layout == nullptr || layout->lineCount() == 0) return {};
  return layout->lineAt(0).rect().translated(layout->position());
}

QRectF BlockDecorations::checkBoxArea(const QTextBlock& block) const {
  if (blockType(block) != BlockType::todoList || isAtomicBlock(block)) return {};
  const QRectF line = firstLine(block);
  if (line.isNull()) return {};
  // Centred on the first line, not on the block, so the box stays beside the first line of a
  // wrapped item. A first line centred at y 50 gives an area from 36 to 64.
  return {line.left() - blocklook::kTodoGutter, line.center().y() - kCheckTap / 2, kCheckTap, kCheckTap};
}

// Walks back to the first item of the run and counts the items passed; the first item's stored
// "number" (1 if there is none) is the start, and those stored in later items are ignored. Deeper
// blocks are stepped over, while a shallower block, a table or another type at the same depth ends
// the run. If A starts at 3 and is followed by B, a nested C and then D, D skips C, counts B and
// A, and gets 3 + 2 = 5.
int BlockDecorations::numberOf(const QTextBlock& block) const {
  const int depth = depthOf(block);
  int steps = 0;
  QTextBlock first = block;
  for (QTextBlock prev = block.previous(); prev.isValid(); prev = prev.previous()) {
    // Fillers neither count as items nor break the run.
    if (isFillerBlock(prev)) continue;
    const int prevDepth = tableOf(prev) != nullptr ? prev.blockFormat().intProperty(blockprop::kDepth) : depthOf(prev);
    if (prevDepth > depth) continue;
    if (prevDepth < depth || blockType(prev) != BlockType::numberedList || tableOf(prev) != nullptr) break;
    first = prev;
    ++steps;
  }
  const DocJson data = blockInfo(first).data;
  const auto number = data.find("number");
  const qint64 start = number != data.end() && number->is_number_integer() ? number->get<qint64>() : 1;
  return static_cast<int>(start + steps);
}

void BlockDecorations::paintBehind(QPainter& painter, const QRectF& area) const {
  painter.setRenderHint(QPainter::Antialiasing);
  forEachVisible(area, [&](const QTextBlock& block) {
    const std::optional<BlockType> type = blockType(block);
    if (type == BlockType::code) {
      const QRectF lines = textLines(block);
      if (lines.isNull()) return;
      const qreal left = lines.left() - blocklook::kCodePaddingX;
      // The box reaches to the right document margin whatever the length of the code. With a text
      // width of 600, a margin of 4 and left at 20, the width is 576 and the right edge 596.
      const qreal width = document_.textWidth() - left - document_.documentMargin();
      const QRectF box(left, lines.top() - blocklook::kCodePaddingY, width,
                       lines.height() + 2 * blocklook::kCodePaddingY);
      painter.setPen(QPen(colors::argb(kCodeBorder), 1));
      painter.setBrush(colors::argb(kCodeFill));
      // Half the pen's width is taken off each side, so the border's outer edge falls on the box.
      painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCodeRadius, kCodeRadius);
    } else if (type == BlockType::quote) {
      const QRectF lines = textLines(block);
      if (lines.isNull()) return;
      const qreal height = std::max<qreal>(lines.height(), 22);
      const QRectF bar(lines.left() - blocklook::kQuoteGutter + 2, lines.center().y() - height / 2, 3, height);
      painter.setPen(Qt::NoPen);
      painter.setBrush(colors::argb(colors::kWine));
      painter.drawRoundedRect(bar, 2, 2);
    }
  });
}

// One share drives the whole blend: the border's mix, the fill's alpha and the mark's opacity. At
// 0.5 the fill has half of its full alpha, and at 0 there is neither fill nor mark.
void BlockDecorations::paintCheckBox(QPainter& painter, const QRectF& area, qreal checkedShare) const {
  const QRectF box(area.center().x() - kCheckSize / 2, area.center().y() - kCheckSize / 2, kCheckSize, kCheckSize);
  const QRectF inner = box.adjusted(0.75, 0.75, -0.75, -0.75);
  const QColor wine = colors::argb(colors::kWine);
  const QColor border = kit::mix(colors::argb(colors::kTextMuted), wine, checkedShare);
  QColor fill = wine;
  fill.setAlphaF(static_cast<float>(wine.alphaF() * checkedShare));
  painter.setPen(QPen(border, 1.5));
  painter.setBrush(checkedShare > 0 ? QBrush(fill) : QBrush(Qt::NoBrush));
  painter.drawRoundedRect(inner, 5, 5);
  if (checkedShare <= 0) return;
  // A check mark 14 wide, drawn as two strokes.
  QPainterPath mark;
  const QPointF c = box.center();
  mark.moveTo(c + QPointF(-4.8, 0.2));
  mark.lineTo(c + QPointF(-1.6, 3.4));
  mark.lineTo(c + QPointF(5.0, -3.4));
  const qreal opacity = painter.opacity();
  // Multiplied with the painter's own opacity and restored afterwards, so a caller that paints
  // faded keeps its setting for the next blocks.
  painter.setOpacity(opacity * checkedShare);
  painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(mark);
  painter.setOpacity(opacity);
}

void BlockDecorations::paintInFront(QPainter& painter, const QRectF& area, int caretBlock,
                                    const CheckBoxAnimations* fades) const {
  painter.setRenderHint(QPainter::Antialiasing);
  // The only block of an empty document shows its placeholder even without the caret, for example
  // with caretBlock at -1.
  const bool singleEmpty = document_.blockCount() == 1 && isTextEmpty(document_.firstBlock());
  forEachVisible(area, [&](const QTextBlock& block) {
    if (isAtomicBlock(block)) return;
    const std::optional<BlockType> type = blockType(block);
    const QRectF line = firstLine(block);
    if (line.isNull()) return;
    if (type == BlockType::bulletedList) {
      const QRectF box(line.left() - blocklook::kBulletGutter, line.center().y() - kBulletBox / 2, kBulletBox,
                       kBulletBox);
      painter.setPen(Qt::NoPen);
      painter.setBrush(colors::argb(colors::kRose));
      painter.drawEllipse(box.center(), kBulletSize / 2, kBulletSize / 2);
    } else if (type == BlockType::todoList) {
      const bool checked = isTodoChecked(block);
      paintCheckBox(painter, checkBoxArea(block),
                    fades != nullptr ? fades->checkedShare(block.blockNumber(), checked) : (checked ? 1.0 : 0.0));
    } else if (type == BlockType::numberedList) {
      painter.setFont(style_.base);
      painter.setPen(style_.secondaryText);
      // Right-aligned and ending 8 before the text, so the dots line up and longer numbers grow to
      // the left.
      const QRectF box(line.left() - blocklook::kNumberGutter, line.top(), blocklook::kNumberGutter - 8, line.height());
      painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::number(numberOf(block)) + QLatin1Char('.'));
    }
    // A block's length includes its closing separator, so an empty block has length 1. Markers are
    // already drawn by now; what follows is for empty blocks.
    if (block.length() > 1) return;
    const bool paragraph = type == BlockType::paragraph;
    // Empty paragraphs stay blank unless they hold the caret, while empty list items, quotes and
    // headings show their hint wherever the caret is.
    if (paragraph && !singleEmpty && block.blockNumber() != caretBlock) return;
    const QString hint = placeholderFor(type);
    if (hint.isEmpty()) return;
    QFont font = style_.base;
    if (type == BlockType::heading) {
      const DocJson data = blockInfo(block).data;
      const auto level = data.find("level");
      // The hint takes the font of the heading's level, so it looks like the text that will
      // replace it; without a numeric level it is 1.
      font = style_.heading(level != data.end() && level->is_number() ? static_cast<int>(level->get<double>()) : 1);
    } else if (type == BlockType::quote) {
      font.setItalic(true);
    }
    painter.setFont(font);
    painter.setPen(style_.placeholder);
    painter.drawText(QRectF(line.left(), line.top(), document_.textWidth() - line.left(), line.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, hint);
  });
}

} // namespace velmo
