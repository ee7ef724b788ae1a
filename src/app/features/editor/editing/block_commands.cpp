/*
 * Inserts blocks into a note, changes the type of selected blocks, and handles the two keys that
 * start and leave a code block. The document is walked as a flat flow of FlowItems, in which a
 * table counts once however many cell blocks it has, and nesting is only a depth number on the
 * item. An insertion resolves the item at the caret, picks a TextDocumentWriter position at or
 * behind it, writes there and then places the caret. Type changes end in setTypeAndData, whose
 * data carries a "delta" placeholder while the text itself stays in the document.
 */
#include "features/editor/editing/block_commands.h"

#include "core/document/block_nodes.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/text_document_writer.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <utility>

namespace velmo {

// A QTextBlock cannot tell its table, so a cursor at its start is asked. With nested tables this
// gives the innermost one.
QTextTable* tableOf(const QTextBlock& block) {
  QTextCursor cursor(block);
  return cursor.currentTable();
}

namespace {

// One item of the top-level flow: a block, or a table standing for the whole grid.
struct FlowItem {
  QTextBlock block; // the block; for a table, the first block after it
  QTextTable* table = nullptr;
  int depth = 0;
  bool filler = false; // Qt's untyped empty block around tables

  // A table item counts whatever its `block` is, since that is only the place to go on from.
  bool valid() const { return table != nullptr || block.isValid(); }
};

// A block in any cell gives the same item as its table, so a walk that starts inside a table
// continues behind it.
FlowItem flowItemAt(const QTextBlock& block) {
  FlowItem item;
  if (!block.isValid()) return item;
  if (QTextTable* table = tableOf(block)) {
    // Tables nested in tables are not made by the editor; the outermost one is the flow item.
    while (QTextTable* outer = tableOf(block.document()->findBlock(table->firstPosition() - 1))) {
      // Ends the climb if the block before the table still resolves to the same table; the loop
      // would not end otherwise.
      if (outer == table) break;
      table = outer;
    }
    item.table = table;
    item.depth = table->format().intProperty(blockprop::kDepth);
    item.block = block.document()->findBlock(table->lastPosition() + 1);
    return item;
  }
  const BlockInfo info = blockInfo(block);
  item.block = block;
  item.depth = info.depth;
  item.filler = isFillerBlock(block);
  return item;
}

// A table's `block` is already the one behind it and is resolved as it stands; next() would skip a
// block there.
FlowItem nextFlowItem(const FlowItem& item) {
  if (item.table != nullptr) return flowItemAt(item.block);
  return flowItemAt(item.block.next());
}

// A cursor in a new empty untyped block right before `block`, which keeps its own format and content.
QTextCursor openBlockBefore(const QTextBlock& block) {
  // Inserting at the block's start leaves the empty half above and moves the content into the new
  // block. That one gets copies of the old formats, then the cursor steps back and the empty half
  // is stripped of its own.
  QTextCursor cursor(block);
  cursor.insertBlock(block.blockFormat(), block.charFormat());
  cursor.movePosition(QTextCursor::PreviousBlock);
  cursor.setBlockFormat(QTextBlockFormat());
  cursor.setBlockCharFormat(QTextCharFormat());
  return cursor;
}

// A writer that puts blocks right after `item` and everything nested below it.
TextDocumentWriter writerAfterSubtree(const FlowItem& item) {
  FlowItem last = item;
  // Deeper items that follow are nested below `item`: with depths 0, 1, 2, 0, the walk from the
  // first stops on the one with 2. Fillers are passed whatever their depth, or the one before a
  // nested table would cut the run short.
  for (FlowItem next = nextFlowItem(item); next.valid() && (next.filler || next.depth > item.depth);
       next = nextFlowItem(next)) {
    last = next;
  }
  if (last.table == nullptr && last.filler) {
    return TextDocumentWriter(QTextCursor(last.block), true);
  }
  // Behind a table there is no text end to write after, so an empty block is opened in front of
  // the block that follows it.
  if (last.table != nullptr) return TextDocumentWriter(openBlockBefore(last.block), true);
  QTextCursor cursor(last.block);
  cursor.movePosition(QTextCursor::EndOfBlock);
  return TextDocumentWriter(cursor, false);
}

// Qt keeps a block behind every table, so the last block lies in no cell and can be used directly.
TextDocumentWriter writerAtEnd(QTextDocument& document) {
  const FlowItem last = flowItemAt(document.lastBlock());
  QTextCursor cursor(last.block);
  if (last.filler) return TextDocumentWriter(cursor, true);
  cursor.movePosition(QTextCursor::EndOfBlock);
  return TextDocumentWriter(cursor, false);
}

bool isTextBlock(const FlowItem& item) {
  return item.table == nullptr && !isAtomicBlock(item.block);
}

// Starts from the block's present format, so whatever setBlockTypeAndData leaves alone is kept.
// Opens no edit block: callers with several changes hold one.
void setTypeAndData(const QTextBlock& block, const std::string& type, const DocJson& data) {
  QTextBlockFormat format = block.blockFormat();
  setBlockTypeAndData(format, type, data, true);
  QTextCursor at(block);
  at.setBlockFormat(format);
}

// The data a text block gets in the document: the placeholder "delta" where the stored text goes.
// Without a "delta" of its own the text comes first, as the node builders write it.
DocJson withTextPlaceholder(DocJson data) {
  if (const auto delta = data.find("delta"); delta != data.end()) {
    *delta = 0;
    return data;
  }
  // Built anew because a key added to `data` would come last: {"level": 2} becomes {"delta": 0,
  // "level": 2}.
  DocJson ordered = DocJson::object();
  ordered["delta"] = 0;
  for (auto& [key, value] : data.items())
    ordered[key] = std::move(value);
  return ordered;
}

void placeCaret(QTextCursor& cursor, const QTextBlock& block) {
  cursor.setPosition(block.position());
}

// Closes the edit block on every way out of a scope, early returns included. It holds a reference,
// so the cursor must outlive it.
class EditBlock {
public:
  explicit EditBlock(QTextCursor& cursor) : cursor_(cursor) { cursor_.beginEditBlock(); }
  ~EditBlock() { cursor_.endEditBlock(); }
  EditBlock(const EditBlock&) = delete;
  EditBlock& operator=(const EditBlock&) = delete;

private:
  QTextCursor& cursor_;
};

} // namespace

void setTextBlockType(const QTextBlock& block, const std::string& type, const DocJson& data) {
  setTypeAndData(block, type, withTextPlaceholder(data));
}

bool insertAfterSelection(QTextCursor& cursor, Block block) {
  if (cursor.isNull() || cursor.hasSelection()) return false;
  const FlowItem at = flowItemAt(cursor.block());
  if (!at.valid()) return false;
  if (at.table == nullptr) {
    const BlockInfo info = blockInfo(at.block);
    // The new block takes over the writing direction of the caret's block, replacing one it came
    // with. A null value counts as not set.
    if (const auto direction = info.data.find("textDirection"); direction != info.data.end() && !direction->is_null()) {
      block.data["textDirection"] = *direction;
    }
  }
  EditBlock edit(cursor);
  if (isTextBlock(at) && isTextEmpty(at.block)) {
    setTypeAndData(at.block, block.type, withTextPlaceholder(block.data));
    placeCaret(cursor, at.block);
    return true;
  }
  // Writing at the caret block's depth, but behind its nested blocks, makes the new block its next
  // sibling and leaves its children where they are.
  TextDocumentWriter writer = writerAfterSubtree(at);
  writer.write(block, at.depth);
  placeCaret(cursor, writer.cursor().block());
  return true;
}

QTextBlock insertBlockNode(QTextCursor& cursor, const Block& block) {
  if (cursor.isNull()) return {};
  QTextDocument& document = *cursor.document();
  // Only the end of the selection matters; the selected text is not removed.
  const FlowItem at = flowItemAt(document.findBlock(cursor.selectionEnd()));
  const bool singleTextBlock = block.hasText() && block.children.empty();
  EditBlock edit(cursor);
  if (!at.valid()) {
    TextDocumentWriter writer = writerAtEnd(document);
    writer.write(block, 0);
    const QTextBlock inserted = writer.cursor().block();
    writer.write(paragraphNode(), 0);
    placeCaret(cursor, writer.cursor().block());
    return singleTextBlock ? inserted : QTextBlock();
  }
  if (isTextBlock(at) && blockType(at.block) == QLatin1String("paragraph") && isTextEmpty(at.block)) {
    // openBlockBefore copies this block's format, so a filler has to become a real paragraph
    // first. Otherwise the caret would land in an untyped block.
    if (at.filler) setTypeAndData(at.block, "paragraph", withTextPlaceholder(DocJson::object()));
    TextDocumentWriter writer(openBlockBefore(at.block), true);
    writer.write(block, at.depth);
    const QTextBlock inserted = writer.cursor().block();
    // The empty paragraph moved down right behind the inserted block.
    QTextBlock moved = inserted.next();
    if (writer.fillerPending()) {
      // Behind a table Qt keeps a block of its own: it becomes the paragraph, so no empty line is left over.
      QTextCursor filler = writer.cursor();
      // With the formats copied, deleting the break at the filler's end joins two blocks of the
      // same format, so the result is the paragraph whichever format the join keeps.
      filler.setBlockFormat(moved.blockFormat());
      filler.setBlockCharFormat(moved.charFormat());
      filler.movePosition(QTextCursor::EndOfBlock);
      filler.deleteChar();
      moved = filler.block();
    }
    placeCaret(cursor, moved);
    return singleTextBlock ? inserted : QTextBlock();
  }
  TextDocumentWriter writer = writerAfterSubtree(at);
  writer.write(block, at.depth);
  // Read before the paragraph is written, because that write moves the writer's cursor on.
  const QTextBlock inserted = writer.cursor().block();
  writer.write(paragraphNode(), at.depth);
  placeCaret(cursor, writer.cursor().block());
  return singleTextBlock ? inserted : QTextBlock();
}

bool codeFenceShortcut(QTextCursor& cursor) {
  if (cursor.isNull() || cursor.hasSelection()) return false;
  const QTextBlock block = cursor.block();
  if (tableOf(block) != nullptr || isAtomicBlock(block)) return false;
  const BlockInfo info = blockInfo(block);
  if (info.type != QLatin1String("paragraph")) return false;
  // The two backticks must be the whole text with the caret behind them, so "a``" stays as it is.
  // The third one is not in the document yet.
  if (block.text() != QLatin1String("``") || cursor.positionInBlock() != 2) return false;
  EditBlock edit(cursor);
  cursor.movePosition(QTextCursor::StartOfBlock);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  setTypeAndData(block, "code", withTextPlaceholder(DocJson::object()));
  cursor.setBlockCharFormat(QTextCharFormat());
  placeCaret(cursor, block);
  return true;
}

bool codeEnterShortcut(QTextCursor& cursor) {
  if (cursor.isNull() || cursor.hasSelection()) return false;
  const QTextBlock block = cursor.block();
  if (tableOf(block) != nullptr || isAtomicBlock(block)) return false;
  if (blockInfo(block).type != QLatin1String("code")) return false;
  const QString text = block.text();
  EditBlock edit(cursor);
  // A code block is one QTextBlock with separators as line breaks, so a separator right before the
  // caret at the end means an empty last line. In an empty code block the first Enter therefore
  // adds a separator, and the second removes it and leaves.
  if (cursor.positionInBlock() == text.size() && text.endsWith(QChar(kLineSeparator))) {
    cursor.deletePreviousChar();
    TextDocumentWriter writer = writerAfterSubtree(flowItemAt(block));
    writer.write(paragraphNode(), blockInfo(block).depth);
    placeCaret(cursor, writer.cursor().block());
    return true;
  }
  cursor.insertText(QString(QChar(kLineSeparator)));
  return true;
}

void toggleBlockType(QTextCursor& cursor, const std::string& type, const DocJson& data) {
  if (cursor.isNull()) return;
  QTextDocument& document = *cursor.document();
  const int start = cursor.selectionStart();
  const int end = cursor.selectionEnd();
  std::vector<QTextBlock> blocks;
  // `<=` also takes in a block that the selection only touches at its start.
  for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() <= end; block = block.next()) {
    if (isAtomicBlock(block)) continue;
    // Fillers around a table count only where the selection starts or ends.
    const bool holdsCaret = block.contains(start) || block.contains(end);
    if (isFillerBlock(block) && !holdsCaret) continue;
    blocks.push_back(block);
  }
  if (blocks.empty()) return;

  bool same = true;
  // `same` needs the type and every entry of `data` to match; further keys of the block are
  // ignored. With {"level": 2}, headings of levels 1 and 2 both become level 2, and the next call
  // makes them paragraphs.
  for (const auto& block : blocks) {
    const BlockInfo info = blockInfo(block);
    if (info.type.toStdString() != type) {
      same = false;
      break;
    }
    for (const auto& [key, value] : data.items()) {
      const auto it = info.data.find(key);
      if (it == info.data.end() || *it != value) same = false;
    }
    if (!same) break;
  }

  EditBlock edit(cursor);
  for (const auto& block : blocks) {
    const BlockInfo info = blockInfo(block);
    DocJson next = DocJson::object();
    if (!same) {
      for (const auto& [key, value] : data.items()) {
        if (!value.is_null()) next[key] = value;
      }
    }
    // Other data of the old type is dropped. These two are written after `data`, so the block's
    // own values win.
    for (const char* carried : {"bgColor", "textDirection"}) {
      if (const auto it = info.data.find(carried); it != info.data.end() && !it->is_null()) next[carried] = *it;
    }
    next["delta"] = 0;
    setTypeAndData(block, same ? std::string("paragraph") : type, next);
  }
}

} // namespace velmo
