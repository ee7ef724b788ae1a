#pragma once

#include "core/document/block_type.h"
#include "core/document/note_document.h"

#include <QString>
#include <QTextFormat>

class QTextBlock;

namespace velmo {

// Where the stored document keeps what Qt's formats have no place for.
namespace blockprop {
// QTextBlockFormat / QTextTableFormat: the block type (QString); untyped blocks are Qt's own filler blocks.
inline constexpr int kType = QTextFormat::UserProperty + 1;
// The block's "data" as compact JSON; in text blocks the "delta" value is a placeholder, the text lives in the block.
inline constexpr int kData = QTextFormat::UserProperty + 2;
// Nesting depth below the page (0 = top level); the tree is rebuilt from depths.
inline constexpr int kDepth = QTextFormat::UserProperty + 3;
// Children of a block shown as one unit (a table that cannot be laid out as a grid), as a compact JSON array.
inline constexpr int kOpaqueChildren = QTextFormat::UserProperty + 4;
// QTextCharFormat: a run's stored attributes as compact JSON, so that unknown keys and false values survive.
inline constexpr int kRunAttributes = QTextFormat::UserProperty + 5;
// QTextCharFormat: inline code.
inline constexpr int kInlineCode = QTextFormat::UserProperty + 6;
} // namespace blockprop

// Object type of the one replacement character that stands for an image, attachment, divider or other atomic block.
inline constexpr int kBlockObjectType = QTextFormat::UserObject + 1;
// A code block's line break inside its single QTextBlock.
inline constexpr char16_t kLineSeparator = u'\u2028';
inline constexpr char16_t kObjectReplacement = u'\uFFFC';

// Type, data and depth of a block as the stored document sees them.
struct BlockInfo {
  QString type; // empty for Qt's untyped filler blocks
  DocJson data = DocJson::object();
  int depth = 0;
};

// Reads the stored type/data/depth of a QTextBlock. For text blocks "data" still holds the placeholder "delta".
BlockInfo blockInfo(const QTextBlock& block);
// A block format carrying type, data and depth; a text block's "delta" is replaced by a placeholder.
QTextBlockFormat blockFormatFor(const Block& block, int depth, bool textBlock);
// Replaces type and data of a block format, keeping everything else (depth, margins). For a text block, data holds
// the placeholder "delta" (see blockInfo).
void setBlockTypeAndData(QTextBlockFormat& format, const std::string& type, const DocJson& data, bool textBlock);
void setBlockTypeAndData(QTextBlockFormat& format, BlockType type, const DocJson& data, bool textBlock);

// Sets the nesting depth of a block format (and the indentation that goes with it).
void setBlockDepth(QTextBlockFormat& format, int depth);

// The type a stored name stands for, compared without converting the name; nullopt for names the program does not
// know.
std::optional<BlockType> blockTypeNamed(const QString& name);
// The one way to read a block's type: paragraph for Qt's untyped blocks, nullopt for a stored type the program does
// not know (its name stays in blockInfo). Read without decoding the block's data.
std::optional<BlockType> blockType(const QTextBlockFormat& format);
std::optional<BlockType> blockType(const QTextBlock& block);
// Qt's own untyped empty block, kept around tables: it stands for nothing stored.
bool isFillerBlock(const QTextBlock& block);
// A text block without characters.
bool isTextEmpty(const QTextBlock& block);

// True when the block is one atomic object (image, attachment, divider or an opaque block).
bool isAtomicBlock(const QTextBlock& block);
// True for types the editor shows as one object instead of editable text.
bool isAtomicType(std::optional<BlockType> type);
bool isAtomicType(std::string_view type);
// Known text types read as text blocks even when stored without "delta".
bool isTextType(std::string_view type);

QString jsonToQString(const DocJson& value);
DocJson jsonFromQString(const QString& text);

} // namespace velmo
