/*
 * Keeps a stored block's type, data and depth as custom properties of a QTextBlockFormat and reads
 * them back. blockFormatFor() writes all three for a new block, while the setters change part of
 * an existing format. These writers end in applyBlockLook(), which derives the margins and line
 * height from the properties, so those must be set first. blockInfo() reverses the writing.
 */
#include "features/editor/qtext/block_format.h"

#include "core/document/block_type.h"
#include "features/editor/qtext/block_look.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <array>
#include <string_view>

namespace velmo {
namespace {

// What a text block's data property holds when the data is nothing but its text.
const DocJson& plainTextData() {
  static const DocJson data = [] {
    DocJson d = DocJson::object();
    d["delta"] = 0;
    return d;
  }();
  return data;
}

// An array "delta" shrinks to 0 because the text lives in the QTextBlock:
// {"delta":[...],"level":2} becomes {"delta":0,"level":2}. A "delta" of another kind is kept.
DocJson storedData(const Block& block) {
  DocJson data = DocJson::object();
  for (const auto& [key, value] : block.data.items()) {
    if (key == "delta" && value.is_array()) {
      data[key] = 0;
    } else {
      data[key] = value;
    }
  }
  return data;
}

} // namespace

QString jsonToQString(const DocJson& value) {
  // Invalid UTF-8 is replaced here; the default handler would throw.
  return QString::fromStdString(value.dump(-1, ' ', false, DocJson::error_handler_t::replace));
}

DocJson jsonFromQString(const QString& text) {
  // Parsing without exceptions: broken or empty text gives a null value, so callers check
  // is_object().
  DocJson value = DocJson::parse(text.toStdString(), nullptr, false);
  return value.is_discarded() ? DocJson() : value;
}

bool isAtomicType(std::optional<BlockType> type) {
  return type && isAtomic(*type);
}

bool isAtomicType(std::string_view type) {
  return isAtomicType(blockTypeNamed(type));
}

bool isTextType(std::string_view type) {
  const std::optional<BlockType> known = blockTypeNamed(type);
  return known && holdsText(*known);
}

void setBlockTypeAndData(QTextBlockFormat& format, const std::string& type, const DocJson& data, bool textBlock) {
  format.setProperty(blockprop::kType, QString::fromStdString(type));
  if (textBlock && data == plainTextData()) {
    // Clearing matters when the type changes: a heading's old {"delta":0,"level":2} would
    // otherwise stay on the new paragraph.
    format.clearProperty(blockprop::kData);
  } else {
    format.setProperty(blockprop::kData, jsonToQString(data));
  }
  applyBlockLook(format);
}

void setBlockTypeAndData(QTextBlockFormat& format, BlockType type, const DocJson& data, bool textBlock) {
  setBlockTypeAndData(format, std::string(blockTypeName(type)), data, textBlock);
}

void setBlockDepth(QTextBlockFormat& format, int depth) {
  if (depth > 0) {
    format.setProperty(blockprop::kDepth, depth);
  } else {
    format.clearProperty(blockprop::kDepth);
  }
  applyBlockLook(format);
}

QTextBlockFormat blockFormatFor(const Block& block, int depth, bool textBlock) {
  QTextBlockFormat format;
  setBlockTypeAndData(format, block.type, textBlock ? storedData(block) : block.data, textBlock);
  if (depth > 0) format.setProperty(blockprop::kDepth, depth);
  // The call inside setBlockTypeAndData() ran before the depth was set, so the left margin has to
  // be worked out again.
  applyBlockLook(format);
  return format;
}

std::optional<BlockType> blockTypeNamed(const QString& name) {
  for (std::size_t i = 0; i < kBlockTypes.size(); ++i) {
    const std::string_view stored = kBlockTypes[i].name;
    if (name == QLatin1StringView(stored.data(), static_cast<qsizetype>(stored.size()))) {
      // The index is the enum value, so kBlockTypes must keep the order of BlockType.
      return static_cast<BlockType>(i);
    }
  }
  return std::nullopt;
}

std::optional<BlockType> blockType(const QTextBlockFormat& format) {
  const QString type = format.stringProperty(blockprop::kType);
  return type.isEmpty() ? BlockType::paragraph : blockTypeNamed(type);
}

std::optional<BlockType> blockType(const QTextBlock& block) {
  return blockType(block.blockFormat());
}

bool isFillerBlock(const QTextBlock& block) {
  // length() counts the block separator, so an empty block has length 1. An empty paragraph with a
  // stored type is no filler.
  return block.length() <= 1 && block.blockFormat().stringProperty(blockprop::kType).isEmpty();
}

bool isTextEmpty(const QTextBlock& block) {
  return block.length() <= 1;
}

BlockInfo blockInfo(const QTextBlock& block) {
  const QTextBlockFormat format = block.blockFormat();
  BlockInfo info;
  info.type = format.stringProperty(blockprop::kType);
  info.depth = format.intProperty(blockprop::kDepth);
  if (format.hasProperty(blockprop::kData)) {
    info.data = jsonFromQString(format.stringProperty(blockprop::kData));
    if (!info.data.is_object()) info.data = DocJson::object();
  } else if (!isAtomicBlock(block)) {
    // A text block without the property had only its text as data; an atomic one keeps the empty
    // object.
    info.data = plainTextData();
  }
  return info;
}

bool isAtomicBlock(const QTextBlock& block) {
  // One object character plus the separator. The object type is checked too, since Qt's inline
  // images use the same character.
  if (block.length() != 2) return false;
  const QTextBlock::iterator it = block.begin();
  if (it.atEnd()) return false;
  const QTextFragment fragment = it.fragment();
  return fragment.text() == QString(QChar(kObjectReplacement)) &&
         fragment.charFormat().objectType() == kBlockObjectType;
}

} // namespace velmo
