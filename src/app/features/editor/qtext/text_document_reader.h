#pragma once

#include "core/document/note_document.h"
#include "features/editor/qtext/block_format.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

class QTextBlock;
class QTextDocument;
class QTextFragment;
class QTextTableCell;

namespace velmo {

// The stored form of what `document` holds; blocks keep their type, data, depth and styled runs.
NoteDocument fromTextDocument(const QTextDocument& document);
// One QTextBlock read back as a stored block (no children): untyped filler blocks read as paragraphs.
Block blockFromTextBlock(const QTextBlock& block);

// A stored block without its nested items, and the depth they are rebuilt from.
struct FlatBlock {
  int depth;
  Block block;
};

// Reads QTextBlocks back, caching the attributes of each character format the document uses.
class TextBlockReader {
public:
  Block read(const QTextBlock& textBlock, BlockInfo info);

private:
  const DocJson& attributesOf(const QTextFragment& fragment);

  std::unordered_map<int, DocJson> cache_;
};

// Reads the document's blocks one by one as stored blocks with their depth; the tree is built from the depths.
class TextDocumentReader {
public:
  // Blocks that share a format share type, data and depth; reading the properties once per format saves the parse.
  BlockInfo infoOf(const QTextBlock& block);

  // A block outside tables; nullopt for Qt's untyped filler blocks around tables.
  std::optional<FlatBlock> readBlock(const QTextBlock& textBlock);

  FlatBlock readTable(const QTextTable& table);

  NoteDocument read(const QTextDocument& document);

private:
  Block readCell(const QTextTableCell& cell, int col, int row);

  static Block buildTree(Block root, std::vector<FlatBlock>& flat);

  TextBlockReader texts_;
  std::unordered_map<long long, BlockInfo> infos_;
};

// The tables of `frame` and of the frames in it (not those in tables), in document order.
void collectTables(const QTextFrame& frame, std::vector<const QTextTable*>& tables);

// Calls `onBlock` for each block and `onTable` for each table of `frame` in document order, entering other frames.
// The blocks are walked one after another, stepping over each table: on a long document that is much cheaper
// than Qt's frame iterator, which looks up the frame at every block.
template <typename OnBlock, typename OnTable>
void visitFrame(const QTextFrame& frame, const OnBlock& onBlock, const OnTable& onTable) {
  std::vector<const QTextTable*> tables;
  collectTables(frame, tables);
  const QTextDocument& document = *frame.document();
  const int end = frame.lastPosition();
  std::size_t next = 0;
  const auto startOf = [&](std::size_t table) {
    return table < tables.size() ? tables[table]->firstPosition() : std::numeric_limits<int>::max();
  };
  int nextStart = startOf(next);
  for (QTextBlock block = document.findBlock(frame.firstPosition()); block.isValid() && block.position() <= end;) {
    if (block.position() >= nextStart) {
      onTable(*tables[next]);
      block = document.findBlock(tables[next]->lastPosition() + 1);
      nextStart = startOf(++next);
      continue;
    }
    onBlock(block);
    block = block.next();
  }
}

// Calls `onBlock` for each block of `cell` of a table in `document`, in order (by positions: a cursor would ask
// the layout where it stands).
template <typename OnBlock>
void forEachBlockOf(const QTextDocument& document, const QTextTableCell& cell, const OnBlock& onBlock) {
  const int end = cell.lastPosition();
  for (QTextBlock block = document.findBlock(cell.firstPosition()); block.isValid() && block.position() <= end;
       block = block.next())
    onBlock(block);
}

// The page block without children: a root other than a plain page keeps its type and data in the root frame.
Block rootBlock(const QTextDocument& document);

} // namespace velmo
