#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QTextDocument;

namespace velmo {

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

} // namespace velmo
