#pragma once

#include "core/document/block_type.h"

#include <QtGlobal>
#include <optional>

class QTextBlockFormat;

namespace velmo {

// The spacing, indentation and line height of each block type. They live in the block formats (which the stored
// document never reads), so the layout follows a block's type and depth without any pass of its own.
namespace blocklook {
inline constexpr qreal kIndentPerDepth = 28; // one nesting level
inline constexpr qreal kBulletGutter = 28;   // 22 box + gap
inline constexpr qreal kTodoGutter = 32;     // 28 tap area + gap
inline constexpr qreal kNumberGutter = 30;
inline constexpr qreal kQuoteGutter = 18; // bar area; its right 10 stay empty
inline constexpr qreal kCodePaddingX = 14;
inline constexpr qreal kCodePaddingY = 12;
inline constexpr qreal kCodeSpace = 6; // above and below the code box
inline constexpr qreal kBaseFontSize = 16;
inline constexpr qreal kBaseLineHeight = 1.55;
} // namespace blocklook

// Space above and below a block of `type` (nullopt: a type the program does not know), outside any box drawn for it.
qreal blockSpaceAbove(std::optional<BlockType> type);
qreal blockSpaceBelow(std::optional<BlockType> type);
// Width of the area before the text where the block's marker is painted (bullet, check box, number, quote bar).
qreal markerGutter(std::optional<BlockType> type);
// Sets margins, indent and line height of `format` from the type, heading level and depth it carries.
void applyBlockLook(QTextBlockFormat& format);

} // namespace velmo
