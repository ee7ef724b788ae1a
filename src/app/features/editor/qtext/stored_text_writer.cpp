#include "features/editor/qtext/stored_text_writer.h"

#include "core/document/document_text.h"
#include "features/editor/qtext/text_document_reader.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <deque>
#include <optional>
#include <typeinfo>
#include <utility>

namespace velmo {
namespace {

// The text of every delta of the block and its children, one line each, as the store's plain text reads it.
void appendPlainText(const Block& block, QString& out) {
  appendBlockLine(block.data, out);
  for (const Block& child : block.children)
    appendPlainText(child, out);
}

StoredTextWriter::Piece pieceOf(const FlatBlock& flat) {
  StoredTextWriter::Piece piece;
  piece.depth = flat.depth;
  appendBlockHead(piece.head, flat.block);
  for (std::size_t i = 0; i < flat.block.children.size(); ++i) {
    if (i > 0) piece.ownChildren += ',';
    appendBlockText(piece.ownChildren, flat.block.children[i]);
  }
  appendBlockTail(piece.tail, flat.block);
  appendPlainText(flat.block, piece.plainText);
  return piece;
}

// A block outside tables; Qt's untyped filler blocks around tables are marked and store nothing.
StoredTextWriter::Piece pieceOf(TextDocumentReader& reader, const QTextBlock& block) {
  if (std::optional<FlatBlock> read = reader.readBlock(block)) return pieceOf(*read);
  StoredTextWriter::Piece filler;
  filler.filler = true;
  return filler;
}

void appendBlockKey(StoredTextWriter::Key& key, const QTextBlock& block) {
  key.runs.push_back(block.blockFormatIndex());
  key.runs.push_back(block.length());
  key.text += block.text();
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    key.runs.push_back(fragment.charFormatIndex());
    key.runs.push_back(fragment.length());
  }
}

// A table is kept whole: its format, its shape and every cell's format and blocks.
StoredTextWriter::Key keyOf(const QTextTable& table) {
  const QTextDocument& document = *table.document();
  StoredTextWriter::Key key;
  key.blockFormat = -1 - table.formatIndex();
  key.runs = {table.rows(), table.columns()};
  for (int col = 0; col < table.columns(); ++col) {
    for (int row = 0; row < table.rows(); ++row) {
      const QTextTableCell cell = table.cellAt(row, col);
      key.runs.push_back(cell.tableCellFormatIndex());
      forEachBlockOf(document, cell, [&](const QTextBlock& text) { appendBlockKey(key, text); });
    }
  }
  return key;
}

// The converted form a block carries between saves, and the writer generation that made it.
class KeptPiece final : public QTextBlockUserData {
public:
  KeptPiece(StoredTextWriter::Piece piece, quint64 generation) : piece_(std::move(piece)), generation_(generation) {}

  const StoredTextWriter::Piece& piece() const { return piece_; }
  quint64 generation() const { return generation_; }

private:
  StoredTextWriter::Piece piece_;
  quint64 generation_;
};

// The piece `data` is; none for no data or someone else's. Told by the exact type: a dynamic_cast would cost
// more than the rest of an unchanged block's part of a save.
const KeptPiece* keptOf(const QTextBlockUserData* data) {
  return data != nullptr && typeid(*data) == typeid(KeptPiece) ? static_cast<const KeptPiece*>(data) : nullptr;
}

} // namespace

std::size_t StoredTextWriter::KeyHash::operator()(const Key& key) const {
  return qHashRange(key.runs.begin(), key.runs.end(), qHash(key.text, static_cast<std::size_t>(key.blockFormat)));
}

StoredTextWriter::StoredTextWriter(const QTextDocument& document) : document_(document) {
  // Qt reports changes only for a document that has a layout.
  document_.documentLayout();
  changes_ = QObject::connect(&document_, &QTextDocument::contentsChange,
                              [this](int from, int, int added) { forget(from, added); });
}

StoredTextWriter::~StoredTextWriter() {
  QObject::disconnect(changes_);
}

void StoredTextWriter::clear() {
  ++generation_;
  tables_.clear();
}

void StoredTextWriter::forget(int from, int length) {
  // Every block the change reaches, the ones at both of its ends included; a split or a merge leaves a block there.
  for (QTextBlock block = document_.findBlock(from); block.isValid() && block.position() <= from + length;
       block = block.next()) {
    if (keptOf(block.userData()) != nullptr) block.setUserData(nullptr);
  }
}

int StoredTextWriter::prepare(int position, int count) {
  TextDocumentReader reader;
  QTextBlock block = document_.findBlock(position);
  for (int done = 0; block.isValid() && done < count; ++done) {
    // The outermost table around the block, the unit write() keeps a table in.
    QTextTable* table = nullptr;
    for (QTextFrame* frame = document_.frameAt(block.position()); frame != nullptr; frame = frame->parentFrame()) {
      if (auto* enclosing = qobject_cast<QTextTable*>(frame)) table = enclosing;
    }
    if (table != nullptr) {
      Key key = keyOf(*table);
      if (!tables_.contains(key))
        tables_.emplace(std::move(key), std::make_shared<const Piece>(pieceOf(reader.readTable(*table))));
      const QTextBlock after = document_.findBlock(table->lastPosition() + 1);
      block = !after.isValid() || after.position() > block.position() ? after : block.next();
      continue;
    }
    QTextBlockUserData* data = block.userData();
    const KeptPiece* kept = keptOf(data);
    if (data == nullptr || (kept != nullptr && kept->generation() != generation_)) {
      auto made = std::make_unique<KeptPiece>(pieceOf(reader, block), generation_);
      block.setUserData(made.release()); // the block owns it from here
    }
    block = block.next();
  }
  return block.isValid() ? block.position() : -1;
}

StoredTextWriter::Result StoredTextWriter::write() {
  TextDocumentReader reader;
  std::unordered_map<Key, std::shared_ptr<const Piece>, KeyHash> tables;
  std::vector<const Piece*> pieces;
  pieces.reserve(static_cast<std::size_t>(document_.blockCount()));
  // Pieces of blocks that carry someone else's data: they are converted on every save.
  std::deque<Piece> unkept;
  const auto convert = [&](const QTextBlock& block) { return pieceOf(reader, block); };
  visitFrame(
      *document_.rootFrame(),
      [&](const QTextBlock& block) {
        QTextBlockUserData* data = block.userData();
        const KeptPiece* kept = keptOf(data);
        if (kept == nullptr || kept->generation() != generation_) {
          if (data != nullptr && kept == nullptr) {
            const Piece& piece = unkept.emplace_back(convert(block));
            if (!piece.filler) pieces.push_back(&piece);
            return;
          }
          auto made = std::make_unique<KeptPiece>(convert(block), generation_);
          kept = made.get();
          QTextBlock(block).setUserData(made.release()); // the block owns it from here
        }
        if (!kept->piece().filler) pieces.push_back(&kept->piece());
      },
      [&](const QTextTable& table) {
        Key key = keyOf(table);
        std::shared_ptr<const Piece> piece;
        if (const auto known = tables_.find(key); known != tables_.end()) {
          piece = known->second;
        } else {
          piece = std::make_shared<const Piece>(pieceOf(reader.readTable(table)));
        }
        pieces.push_back(piece.get());
        tables.emplace(std::move(key), std::move(piece));
      });

  // The tree is rebuilt from depths the way fromTextDocument() does, writing each block as it is reached.
  const Piece root = pieceOf(FlatBlock{0, rootBlock(document_)});
  Result result;
  result.json.reserve(lastJsonSize_ + lastJsonSize_ / 8);
  result.json = R"({"document":)";
  result.json += root.head;
  QString plain;
  plain.reserve(lastPlainSize_ + lastPlainSize_ / 8);
  plain += root.plainText;
  struct Open {
    const Piece* piece;
    bool hasChildren;
  };
  std::vector<Open> open{{&root, false}};
  const auto close = [&] {
    if (open.back().hasChildren) result.json += ']';
    result.json += open.back().piece->tail;
    open.pop_back();
  };
  for (const Piece* piece : pieces) {
    const auto wanted = static_cast<std::size_t>(std::max(piece->depth, 0)) + 1;
    while (open.size() > wanted)
      close();
    result.json += open.back().hasChildren ? "," : R"(,"children":[)";
    open.back().hasChildren = true;
    result.json += piece->head;
    const bool ownChildren = !piece->ownChildren.empty();
    if (ownChildren) {
      result.json += R"(,"children":[)";
      result.json += piece->ownChildren;
    }
    open.push_back({piece, ownChildren});
    plain += piece->plainText;
  }
  while (!open.empty())
    close();
  result.json += '}';
  tables_ = std::move(tables);
  lastJsonSize_ = result.json.size();
  lastPlainSize_ = plain.size();
  result.plainText = plain.trimmed();
  return result;
}

} // namespace velmo
