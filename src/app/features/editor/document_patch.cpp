/*
 * Changes a document that shows one note into another by editing only the blocks that differ.
 * Equal blocks at the start and end are skipped, the differing ones between them are rewritten in
 * pairs, and the surplus is inserted or removed behind the last pair. `shown` must describe what
 * the document holds now, since apart from the block count this is not compared. A false result
 * comes before the first edit, so the document is then unchanged.
 */
#include "features/editor/document_patch.h"

#include "features/editor/block_commands.h"
#include "features/editor/block_format.h"
#include "features/editor/text_document_converter.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace velmo {
namespace {

// Accepts only flat text blocks, so that a block's index in the note is also its number in the
// document; rewriteBlock() relies on this.
bool plainTextBlocks(const NoteDocument& note) {
  return std::all_of(note.root.children.begin(), note.root.children.end(), [](const Block& block) {
    return block.children.empty() && block.hasText() && block.type != "table" && block.type != "code" &&
           !isAtomicType(block.type);
  });
}

bool sameBlock(const Block& a, const Block& b) {
  return a.toJson() == b.toJson();
}

// Leaves out the text so that a change of words alone does not set the block type again.
DocJson dataWithoutText(const Block& block) {
  DocJson data = block.data;
  data.erase("delta");
  return data;
}

int blockEnd(const QTextBlock& block) {
  // length() counts the paragraph separator: "abc" at position 10 has length 4 and ends at 13.
  return block.position() + block.length() - 1;
}

// Replaces the characters of `block` that differ from `target`'s text, then gives every run its style.
void rewriteBlock(QTextDocument& document, int number, const Block& shown, const Block& target) {
  if (shown.type != target.type || dataWithoutText(shown) != dataWithoutText(target))
    setTextBlockType(document.findBlockByNumber(number), target.type, dataWithoutText(target));
  const Delta runs = target.text();
  const QString now = document.findBlockByNumber(number).text();
  const QString wanted = QString::fromStdString(deltaText(runs));
  qsizetype head = 0;
  while (head < now.size() && head < wanted.size() && now[head] == wanted[head])
    ++head;
  qsizetype tail = 0;
  // The tail may only use what the head left over, or the two would overlap. For "aa" becoming
  // "aaa" the head is 2 and the tail 0, so one "a" is inserted at offset 2.
  while (tail < now.size() - head && tail < wanted.size() - head &&
         now[now.size() - 1 - tail] == wanted[wanted.size() - 1 - tail])
    ++tail;
  const int start = document.findBlockByNumber(number).position();
  QTextCursor cursor(&document);
  cursor.setPosition(start + static_cast<int>(head));
  cursor.setPosition(start + static_cast<int>(now.size() - tail), QTextCursor::KeepAnchor);
  // Inserting replaces the selection, so an empty middle part is a plain deletion.
  cursor.insertText(wanted.mid(head, wanted.size() - head - tail));
  int at = start;
  // All runs are styled, not just the changed characters, because a style can differ where the
  // text is equal.
  for (const TextRun& run : runs) {
    // Cursor positions count UTF-16 units, not the bytes of the std::string: "é" takes two bytes
    // in UTF-8 but moves `at` by 1.
    const int length = static_cast<int>(QString::fromStdString(run.text).size());
    cursor.setPosition(at);
    cursor.setPosition(at + length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(charFormatFor(run.attributes));
    at += length;
  }
}

} // namespace

bool patchDocument(QTextDocument& document, const NoteDocument& shown, const NoteDocument& target) {
  const std::vector<Block>& from = shown.root.children;
  const std::vector<Block>& to = target.root.children;
  if (from.empty() || to.empty() || !plainTextBlocks(shown) || !plainTextBlocks(target) ||
      document.blockCount() != static_cast<int>(from.size()))
    return false;
  std::size_t head = 0;
  while (head < from.size() && head < to.size() && sameBlock(from[head], to[head]))
    ++head;
  std::size_t tail = 0;
  while (tail < from.size() - head && tail < to.size() - head &&
         sameBlock(from[from.size() - 1 - tail], to[to.size() - 1 - tail]))
    ++tail;
  const std::size_t changedFrom = from.size() - head - tail;
  const std::size_t changedTo = to.size() - head - tail;
  // With 5 blocks becoming 6, a head of 2 and a tail of 1, 2 blocks face 3: blocks 2 and 3 are
  // rewritten, and to[4] is written behind block 3.
  const std::size_t both = std::min(changedFrom, changedTo);
  if (changedFrom == 0 && changedTo == 0) return true;
  if (head + both == 0) return false; // no block before the change to anchor on

  QTextCursor edit(&document);
  edit.beginEditBlock();
  for (std::size_t k = head; k < head + both; ++k)
    rewriteBlock(document, static_cast<int>(k), from[k], to[k]);
  // Looked up after the rewriting, which can shift the positions.
  const QTextBlock anchor = document.findBlockByNumber(static_cast<int>(head + both) - 1);
  if (changedTo > both) {
    QTextCursor at(&document);
    at.setPosition(blockEnd(anchor));
    TextDocumentWriter writer(at, false);
    for (std::size_t k = head + both; k < head + changedTo; ++k)
      writer.write(to[k], 0);
  } else if (changedFrom > both) {
    QTextCursor gone(&document);
    gone.setPosition(blockEnd(anchor));
    // The selection runs from the anchor's end to the end of the last surplus block. It takes the
    // separator in front of each surplus block but leaves the last one's own, so the anchor does
    // not merge with the block that follows.
    gone.setPosition(blockEnd(document.findBlockByNumber(static_cast<int>(head + changedFrom) - 1)),
                     QTextCursor::KeepAnchor);
    gone.removeSelectedText();
  }
  edit.endEditBlock();
  return true;
}

} // namespace velmo
