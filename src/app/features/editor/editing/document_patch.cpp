#include "features/editor/editing/document_patch.h"

#include "features/editor/editing/block_commands.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/run_format.h"
#include "features/editor/qtext/text_document_writer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <algorithm>

namespace velmo {
namespace {

bool plainTextBlock(const Block& block) {
  return block.children.empty() && block.hasText() && block.type != "table" && block.type != "code" &&
         !isAtomicType(block.type);
}

// The number of the QTextBlock each top-level block starts at: nested items follow their parent at a greater depth,
// a table is its cells, and Qt's untyped filler blocks belong to no stored block.
std::vector<int> topLevelStarts(const QTextDocument& document) {
  std::vector<int> starts;
  const QTextTable* lastTable = nullptr;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (const QTextTable* table = tableOf(block)) {
      if (table != lastTable) starts.push_back(block.blockNumber());
      lastTable = table;
      continue;
    }
    const BlockInfo info = blockInfo(block);
    if (!info.type.isEmpty() && info.depth == 0) starts.push_back(block.blockNumber());
  }
  return starts;
}

bool sameBlock(const Block& a, const Block& b) {
  return a.toJson() == b.toJson();
}

DocJson dataWithoutText(const Block& block) {
  DocJson data = block.data;
  data.erase("delta");
  return data;
}

int blockEnd(const QTextBlock& block) {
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
  while (tail < now.size() - head && tail < wanted.size() - head &&
         now[now.size() - 1 - tail] == wanted[wanted.size() - 1 - tail])
    ++tail;
  const int start = document.findBlockByNumber(number).position();
  QTextCursor cursor(&document);
  cursor.setPosition(start + static_cast<int>(head));
  cursor.setPosition(start + static_cast<int>(now.size() - tail), QTextCursor::KeepAnchor);
  cursor.insertText(wanted.mid(head, wanted.size() - head - tail));
  int at = start;
  for (const TextRun& run : runs) {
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
  const std::vector<int> starts = topLevelStarts(document);
  if (from.empty() || to.empty() || starts.size() != from.size()) return false;
  if (from.size() == to.size()) {
    // Blocks changed in place, wherever they are: each differing one is rewritten.
    std::vector<std::size_t> changed;
    for (std::size_t k = 0; k < from.size(); ++k) {
      if (sameBlock(from[k], to[k])) continue;
      if (!plainTextBlock(from[k]) || !plainTextBlock(to[k])) return false;
      changed.push_back(k);
    }
    QTextCursor edit(&document);
    edit.beginEditBlock();
    for (const std::size_t k : changed)
      rewriteBlock(document, starts[k], from[k], to[k]);
    edit.endEditBlock();
    return true;
  }
  std::size_t head = 0;
  while (head < from.size() && head < to.size() && sameBlock(from[head], to[head]))
    ++head;
  std::size_t tail = 0;
  while (tail < from.size() - head && tail < to.size() - head &&
         sameBlock(from[from.size() - 1 - tail], to[to.size() - 1 - tail]))
    ++tail;
  const std::size_t changedFrom = from.size() - head - tail;
  const std::size_t changedTo = to.size() - head - tail;
  if (changedFrom == 0 && changedTo == 0) return true;
  if (!std::all_of(from.begin() + head, from.end() - tail, plainTextBlock) ||
      !std::all_of(to.begin() + head, to.end() - tail, plainTextBlock))
    return false;
  const std::size_t both = std::min(changedFrom, changedTo);
  if (head + both == 0) return false; // no block before the change to anchor on
  // The last QTextBlock before top-level block `k` (the end of the previous block's subtree, or of the document).
  const auto lastBefore = [&](std::size_t k) {
    return document.findBlockByNumber(k < starts.size() ? starts[k] - 1 : document.blockCount() - 1);
  };

  QTextCursor edit(&document);
  edit.beginEditBlock();
  for (std::size_t k = head; k < head + both; ++k)
    rewriteBlock(document, starts[k], from[k], to[k]);
  if (changedTo > both) {
    QTextCursor at(&document);
    at.setPosition(blockEnd(lastBefore(head + both)));
    TextDocumentWriter writer(at, false);
    for (std::size_t k = head + both; k < head + changedTo; ++k)
      writer.write(to[k], 0);
  } else if (changedFrom > both) {
    QTextCursor gone(&document);
    gone.setPosition(blockEnd(lastBefore(head + both)));
    gone.setPosition(blockEnd(lastBefore(head + changedFrom)), QTextCursor::KeepAnchor);
    gone.removeSelectedText();
  }
  edit.endEditBlock();
  return true;
}

} // namespace velmo
