/*
 * Turns an edited QTextDocument back into a stored note. The document is first flattened in order:
 * visitFrame hands text and atomic blocks to readBlock and whole tables to readTable, and both
 * yield a FlatBlock with its depth. buildTree then nests that list under the block made by
 * rootBlock, using nothing but the depths. Parsed block properties and run attributes are cached
 * by Qt's format indices, which mean something only within one document, so a reader object must
 * stay with the document it started on.
 */
#include "features/editor/qtext/text_document_reader.h"

#include "features/editor/qtext/block_object_handler.h"
#include "features/editor/qtext/run_format.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <string>
#include <utility>

namespace velmo {
namespace {

// Reverses storedText() in the writer. A fragment holding nothing but the object character comes
// out empty, and read() then skips it.
std::string documentText(QString text) {
  text.replace(QChar(kLineSeparator), QLatin1Char('\n'));
  text.remove(QChar(kObjectReplacement));
  return text.toStdString();
}

} // namespace

// Takes `info` by value so that its data can be moved into the block. The delta is rebuilt from
// the fragments and replaces whatever "delta" the format's data carried; a block without text gets
// an empty array.
Block TextBlockReader::read(const QTextBlock& textBlock, BlockInfo info) {
  Block block;
  block.type = info.type.isEmpty() ? std::string(blockTypeName(BlockType::paragraph)) : info.type.toStdString();
  block.data = std::move(info.data);
  // Runs are merged and emptied ones dropped here directly, the same result as Block::setText.
  DocJson delta = DocJson::array();
  // Points into cache_. References to unordered_map elements survive a rehash, so the pointer
  // stays good while later fragments add entries.
  const DocJson* pendingAttributes = nullptr;
  std::string pending;
  const auto flush = [&] {
    if (pendingAttributes == nullptr) return;
    DocJson entry = DocJson::object();
    entry["insert"] = std::move(pending);
    if (!pendingAttributes->empty()) entry["attributes"] = *pendingAttributes;
    delta.push_back(std::move(entry));
    pending.clear();
  };
  for (auto it = textBlock.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    if (!fragment.isValid()) continue;
    std::string text = documentText(fragment.text());
    if (text.empty()) continue;
    const DocJson& attributes = attributesOf(fragment);
    // Fragments with the same format index share one cache entry, so the pointer test settles the
    // common case. Different formats can still stand for equal attributes: "ab" and "cd", both
    // only bold, become one insert "abcd".
    if (pendingAttributes != nullptr &&
        (pendingAttributes == &attributes || sameAttributes(*pendingAttributes, attributes))) {
      pending += text;
      continue;
    }
    flush();
    pending = std::move(text);
    pendingAttributes = &attributes;
  }
  // The loop writes a run only when a different one follows, so the last run is still pending
  // here.
  flush();
  block.data["delta"] = std::move(delta);
  return block;
}

const DocJson& TextBlockReader::attributesOf(const QTextFragment& fragment) {
  const int index = fragment.charFormatIndex();
  auto it = cache_.find(index);
  if (it == cache_.end()) it = cache_.emplace(index, runAttributes(fragment.charFormat())).first;
  return it->second;
}
BlockInfo TextDocumentReader::infoOf(const QTextBlock& block) {
  // Being atomic is asked of the block and not of its format alone, so it takes the lowest bit of
  // the key: format 7 gives 14 for a text block and 15 for an atomic one.
  const long long index = static_cast<long long>(block.blockFormatIndex()) * 2 + (isAtomicBlock(block) ? 1 : 0);
  auto it = infos_.find(index);
  if (it == infos_.end()) it = infos_.emplace(index, blockInfo(block)).first;
  return it->second;
}

std::optional<FlatBlock> TextDocumentReader::readBlock(const QTextBlock& textBlock) {
  // A copy of the cached entry, so moving its data out below leaves the cache intact for the next
  // block of this format.
  BlockInfo info = infoOf(textBlock);
  const int depth = info.depth;
  if (isAtomicBlock(textBlock)) {
    Block block{info.type.toStdString(), {}, std::move(info.data)};
    const QTextBlockFormat format = textBlock.blockFormat();
    // Set by writeAtomic for a table that cannot be a grid; its cells come back from JSON here
    // because they have no blocks in the document. A child that Block::fromJson does not accept is
    // left out.
    if (format.hasProperty(blockprop::kOpaqueChildren)) {
      const DocJson children = jsonFromQString(format.stringProperty(blockprop::kOpaqueChildren));
      if (children.is_array()) {
        for (const auto& child : children) {
          if (auto read = Block::fromJson(child)) block.children.push_back(std::move(*read));
        }
      }
    }
    return FlatBlock{depth, std::move(block)};
  }
  if (isFillerBlock(textBlock)) return std::nullopt;
  return FlatBlock{depth, texts_.read(textBlock, std::move(info))};
}

FlatBlock TextDocumentReader::readTable(const QTextTable& table) {
  const QTextTableFormat format = table.format();
  Block block;
  block.type = format.hasProperty(blockprop::kType) ? format.stringProperty(blockprop::kType).toStdString()
                                                    : std::string(blockTypeName(BlockType::table));
  block.data = jsonFromQString(format.stringProperty(blockprop::kData));
  if (!block.data.is_object()) block.data = DocJson::object();
  // The live grid decides the size, overriding the counts stored when the table was written.
  block.data["colsLen"] = table.columns();
  block.data["rowsLen"] = table.rows();
  // Column by column, the order isGridTable demands. With 2 columns and 3 rows the fourth cell is
  // column 1, row 0.
  for (int col = 0; col < table.columns(); ++col) {
    for (int row = 0; row < table.rows(); ++row) {
      block.children.push_back(readCell(table.cellAt(row, col), col, row));
    }
  }
  // A missing depth property reads as 0, which is why writeTable sets it only for deeper tables.
  return FlatBlock{format.intProperty(blockprop::kDepth), std::move(block)};
}

void collectTables(const QTextFrame& frame, std::vector<const QTextTable*>& tables) {
  for (const QTextFrame* child : frame.childFrames()) {
    if (const auto* table = qobject_cast<const QTextTable*>(child)) {
      tables.push_back(table);
    } else {
      collectTables(*child, tables);
    }
  }
}

NoteDocument TextDocumentReader::read(const QTextDocument& document) {
  std::vector<FlatBlock> flat;
  visitFrame(
      *document.rootFrame(),
      [&](const QTextBlock& block) {
        if (auto read = readBlock(block)) flat.push_back(std::move(*read));
      },
      [&](const QTextTable& table) { flat.push_back(readTable(table)); });
  return NoteDocument{buildTree(rootBlock(document), flat)};
}

// The position comes from the grid and replaces the stored one. Blocks in the cell are all read as
// text and become its direct children; their depth is not used.
Block TextDocumentReader::readCell(const QTextTableCell& cell, int col, int row) {
  Block block;
  block.type = blockTypeName(BlockType::tableCell);
  block.data = jsonFromQString(cell.format().stringProperty(blockprop::kData));
  if (!block.data.is_object()) block.data = DocJson::object();
  block.data["colPosition"] = col;
  block.data["rowPosition"] = row;
  forEachBlockOf(*cell.firstCursorPosition().document(), cell,
                 [&](const QTextBlock& text) { block.children.push_back(texts_.read(text, infoOf(text))); });
  return block;
}

// Keeps the path from the root to the last added block. Depths 0, 1, 1, 0 give a block with two
// children, then its sibling. A depth that jumps, such as 3 right after 0, nests just one level
// below the block before it.
Block TextDocumentReader::buildTree(Block root, std::vector<FlatBlock>& flat) {
  std::vector<Block*> ancestors{&root};
  for (auto& [depth, block] : flat) {
    const auto wanted = static_cast<std::size_t>(std::max(depth, 0)) + 1;
    // `wanted` is at least 1, so the root is never popped, even for a negative depth.
    while (ancestors.size() > wanted)
      ancestors.pop_back();
    Block* parent = ancestors.back();
    // Growing this vector may move the earlier siblings, but pointers to them and to their
    // descendants have already been popped.
    parent->children.push_back(std::move(block));
    ancestors.push_back(&parent->children.back());
  }
  return root;
}
Block rootBlock(const QTextDocument& document) {
  const QTextFrameFormat rootFormat = document.rootFrame()->frameFormat();
  Block root{std::string(blockTypeName(BlockType::page)), {}, DocJson::object()};
  if (rootFormat.hasProperty(blockprop::kType)) root.type = rootFormat.stringProperty(blockprop::kType).toStdString();
  if (rootFormat.hasProperty(blockprop::kData)) {
    DocJson data = jsonFromQString(rootFormat.stringProperty(blockprop::kData));
    if (data.is_object()) root.data = std::move(data);
  }
  return root;
}

NoteDocument fromTextDocument(const QTextDocument& document) {
  return TextDocumentReader().read(document);
}

Block blockFromTextBlock(const QTextBlock& block) {
  // Handled apart because TextBlockReader::read would give the block a "delta" it does not have.
  if (isAtomicBlock(block)) {
    BlockInfo info = blockInfo(block);
    return Block{info.type.toStdString(), {}, std::move(info.data)};
  }
  return TextBlockReader().read(block, blockInfo(block));
}

} // namespace velmo
