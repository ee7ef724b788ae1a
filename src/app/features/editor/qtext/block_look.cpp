/*
 * Turns the type, data and depth a block format carries into Qt margins and a fixed line height.
 * applyBlockLook() adds up the per-type spacing, gutter and indentation. It sets or clears each
 * value it manages on every call, so nothing of an earlier type's look remains.
 */
#include "features/editor/qtext/block_look.h"

#include "features/editor/qtext/block_format.h"

#include <QTextBlockFormat>

namespace velmo {
namespace {

int headingLevel(const QTextBlockFormat& format) {
  // Missing or unreadable data, or a level that is no number, counts as level 1. Fractions are cut
  // and the range is held: 2.7 gives 2, 9 gives 6.
  const DocJson data = jsonFromQString(format.stringProperty(blockprop::kData));
  if (!data.is_object()) return 1;
  const auto level = data.find("level");
  if (level == data.end() || !level->is_number()) return 1;
  return std::clamp(static_cast<int>(level->get<double>()), 1, 6);
}

// Pixel line height of text in a block: font size × line-height factor of the type.
qreal lineHeightOf(std::optional<BlockType> type, const QTextBlockFormat& format) {
  if (type == BlockType::heading) {
    // Gives 35, 28.6 and 24.3 pixels for levels 1 to 3, and 22.4 for levels 4 to 6.
    switch (headingLevel(format)) {
    case 1:
      return 28 * 1.25;
    case 2:
      return 22 * 1.3;
    case 3:
      return 18 * 1.35;
    default:
      return 16 * 1.4;
    }
  }
  if (type == BlockType::code) return 13.5 * 1.5;
  return blocklook::kBaseFontSize * blocklook::kBaseLineHeight;
}

} // namespace

qreal blockSpaceAbove(std::optional<BlockType> type) {
  if (type == BlockType::heading) return 12;
  if (type == BlockType::image) return 8;
  if (type == BlockType::attachment) return 6;
  if (type == BlockType::code) return blocklook::kCodeSpace;
  if (type == BlockType::divider) return 10;
  return 4;
}

qreal blockSpaceBelow(std::optional<BlockType> type) {
  if (type == BlockType::heading) return 4;
  return blockSpaceAbove(type);
}

qreal markerGutter(std::optional<BlockType> type) {
  if (type == BlockType::bulletedList) return blocklook::kBulletGutter;
  if (type == BlockType::todoList) return blocklook::kTodoGutter;
  if (type == BlockType::numberedList) return blocklook::kNumberGutter;
  if (type == BlockType::quote) return blocklook::kQuoteGutter;
  return 0;
}

void applyBlockLook(QTextBlockFormat& format) {
  const std::optional<BlockType> type = blockType(format);
  const qreal indent = blocklook::kIndentPerDepth * format.intProperty(blockprop::kDepth);
  const bool code = type == BlockType::code;
  const qreal padY = code ? blocklook::kCodePaddingY : 0;
  format.setTopMargin(blockSpaceAbove(type) + padY);
  format.setBottomMargin(blockSpaceBelow(type) + padY);
  // A bulleted item at depth 2 gets 2 × 28 + 28 = 84; code at depth 1 gets 28 + 0 + 14 = 42, its
  // padding being part of the margin.
  format.setLeftMargin(indent + markerGutter(type) + (code ? blocklook::kCodePaddingX : 0));
  format.setRightMargin(code ? blocklook::kCodePaddingX : 0);
  if (isAtomicType(type) || type == BlockType::table) {
    // A fixed line height would hold a tall object to the height of a text line. It is cleared,
    // not just left unset, because the format may have belonged to a text block before.
    format.clearProperty(QTextFormat::LineHeight);
    format.clearProperty(QTextFormat::LineHeightType);
  } else {
    format.setLineHeight(lineHeightOf(type, format), QTextBlockFormat::FixedHeight);
  }
}

} // namespace velmo
