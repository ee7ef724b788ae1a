#pragma once

#include "core/document/note_document.h"

#include <QObject>
#include <QString>
#include <QTextCursor>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class QTextDocument;
class QTextBlock;

namespace velmo {

// Replaces the content of `document` by the note and registers the atomic-block handler; undo history starts afresh.
void toTextDocument(const NoteDocument& note, QTextDocument& document);
// The stored form of what `document` holds; blocks keep their type, data, depth and styled runs.
NoteDocument fromTextDocument(const QTextDocument& document);
// One QTextBlock read back as a stored block (no children): untyped filler blocks read as paragraphs.
Block blockFromTextBlock(const QTextBlock& block);

// The stored text of a document, fromTextDocument(document).toText(), with its plain text as the store indexes it,
// for the repeated saves of one edited document. Each block keeps its converted form with it until the document
// reports a change that touches the block, so a save converts only the blocks edited since the one before; a table
// is kept whole, keyed by its formats and text.
class StoredTextWriter {
public:
  struct Result {
    std::string json;
    QString plainText;
  };

  // `document` must outlive the writer. Its contentsChange tells which blocks changed: an edit made while its
  // signals are blocked, or inside a handler of that signal, must be followed by clear().
  explicit StoredTextWriter(const QTextDocument& document);
  ~StoredTextWriter();
  StoredTextWriter(const StoredTextWriter&) = delete;
  StoredTextWriter& operator=(const StoredTextWriter&) = delete;

  Result write();
  // Forgets every kept block, e.g. after the document was filled anew with its signals blocked.
  void clear();
  // Converts ahead of the next write() what it would convert, from the block at `position` on, `count` blocks or
  // tables at most, and keeps it the way write() does; blocks kept already and blocks that carry someone else's
  // data are passed over. Returns the position to go on from, or -1 at the end of the document.
  int prepare(int position, int count);

  // What a whole table is made of (public for the hash only).
  struct Key {
    int blockFormat = 0;
    QString text;
    std::vector<int> runs; // formats and lengths of the blocks and their fragments
    bool operator==(const Key& other) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  // One block's part of the stored text: children go between head and tail.
  struct Piece {
    bool filler = false; // Qt's untyped block around a table: nothing stored
    int depth = 0;
    std::string head;
    std::string ownChildren; // children kept in the block itself (an opaque table's cells), comma separated
    std::string tail;
    QString plainText;
  };

private:
  // Drops what the blocks from `from` to `from + length` keep.
  void forget(int from, int length);

  const QTextDocument& document_;
  QMetaObject::Connection changes_;
  // Kept pieces of an earlier generation are stale: clear() moves on to the next one.
  quint64 generation_ = 0;
  std::unordered_map<Key, std::shared_ptr<const Piece>, KeyHash> tables_;
  // Sizes of the last result, to reserve the next one at once.
  std::size_t lastJsonSize_ = 0;
  qsizetype lastPlainSize_ = 0;
};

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

namespace velmo {

// Character format of a run: Qt's own styles plus the stored attributes, so unknown keys survive.
QTextCharFormat charFormatFor(const DocJson& attributes);
// The attributes a character format stands for: the stored ones, updated by the styles Qt shows.
DocJson runAttributes(const QTextCharFormat& format);
// A table the editor lays out as a grid: complete, cells in column order, each cell one text block without children.
bool isGridTable(const Block& table);

} // namespace velmo
