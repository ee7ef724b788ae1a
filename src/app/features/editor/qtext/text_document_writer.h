#pragma once

#include "core/document/note_document.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

class QTextDocument;

namespace velmo {

// Replaces the content of `document` by the note and registers the atomic-block handler; undo history starts afresh.
void toTextDocument(const NoteDocument& note, QTextDocument& document);
// A table the editor lays out as a grid: complete, cells in column order, each cell one text block without children.
bool isGridTable(const Block& table);

// Writes stored blocks into a QTextDocument after a given block. Shared by the whole-document conversion and by
// the editing commands that insert blocks.
class TextDocumentWriter {
public:
  // `cursor` sits at the end of the block after which writing starts. With `reuseCurrent` that block is an empty
  // block without a type and receives the first written block itself.
  TextDocumentWriter(QTextCursor cursor, bool reuseCurrent);

  // Writes the block and its subtree, the block at `depth`, its children one deeper.
  void write(const Block& block, int depth);
  // At the end of the last written block; after a table, in the untyped block Qt keeps behind it.
  const QTextCursor& cursor() const { return cursor_; }
  // True when the cursor's block is Qt's untyped block behind a table, which the next write reuses.
  bool fillerPending() const { return reuse_; }

private:
  void startBlock(const QTextBlockFormat& format);
  QTextBlockFormat textBlockFormat(const Block& block, int depth);
  // blockFormatFor(block, depth, textBlock), made once for every block alike.
  const QTextBlockFormat& sharedBlockFormat(const Block& block, int depth, bool textBlock);
  const QTextCharFormat& runFormat(const DocJson& attributes);
  void writeRuns(const Block& block);
  void writeTable(const Block& table, int depth);
  void writeAtomic(const Block& block, int depth);

  QTextCursor cursor_;
  bool reuse_;
  // A long note repeats block and run formats, and building one costs a JSON encoding: text blocks whose data is
  // their text alone by type and depth, runs by their attributes.
  std::map<std::pair<std::string, int>, QTextBlockFormat> plainBlockFormats_;
  // Other blocks by blockFormatKey(): headings of one level, checked to-dos, dividers share theirs.
  std::unordered_map<std::string, QTextBlockFormat> blockFormats_;
  std::unordered_map<std::string, QTextCharFormat> runFormats_; // by the attributes' compact text
};

} // namespace velmo
