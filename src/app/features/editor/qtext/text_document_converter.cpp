/*
 * Converts between the stored note tree of blocks and a QTextDocument, in both directions. The
 * tree is flattened into text blocks that carry their type, data and depth as format properties,
 * and reading back rebuilds the nesting from those depths. Both directions cache by format, since
 * many blocks and runs share one. StoredTextWriter produces the same stored text piece by piece
 * instead of through a tree: it keeps converted pieces on the blocks, drops them on change signals
 * and joins them on a save. Reading and writing must agree on the property names and on the cell
 * order of tables, or a note changes on a round trip.
 */
#include "features/editor/qtext/text_document_converter.h"

#include "core/document/block_nodes.h"
#include "core/document/document_text.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/block_object_handler.h"

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace velmo {
namespace {

const QStringList& monospaceFamilies() {
  static const QStringList families = {QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"),
                                       QStringLiteral("monospace")};
  return families;
}

// QTextCursor::insertText() starts a new block at a newline, so newlines within a run become line
// separators and the run stays in its one block. documentText() turns them back.
QString storedText(const std::string& text) {
  QString out = QString::fromStdString(text);
  out.replace(QLatin1Char('\n'), QChar(kLineSeparator));
  return out;
}

std::string documentText(QString text) {
  text.replace(QChar(kLineSeparator), QLatin1Char('\n'));
  // Object replacement characters stand for embedded objects and are not text of the note. A
  // fragment made of nothing else becomes empty, and the reader then skips it.
  text.remove(QChar(kObjectReplacement));
  return text.toStdString();
}

// Makes one attribute agree with what the format shows while disturbing the stored data as little
// as possible: a key that already counts as set keeps its stored value instead of being
// overwritten with true.
void setFlag(DocJson& attributes, const char* key, bool shown) {
  if (shown) {
    if (!attributeSet(attributes, key)) attributes[key] = true;
  } else if (attributeSet(attributes, key)) {
    attributes.erase(key);
  }
}

// Reads QTextBlocks back, caching the attributes of each character format the document uses.
class TextBlockReader {
public:
  Block read(const QTextBlock& textBlock, BlockInfo info) {
    Block block;
    block.type = info.type.isEmpty() ? std::string("paragraph") : info.type.toStdString();
    block.data = std::move(info.data);
    // Runs are merged and emptied ones dropped here directly, the same result as Block::setText.
    DocJson delta = DocJson::array();
    // Points into cache_, an unordered_map, whose elements keep their address when others are
    // added. Null means that no run has started yet. Comparing pointers first settles the common
    // case of equal formats without comparing the JSON.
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
      // Different character formats can give the same attributes. Fragments "ab" and "cd" that are
      // both just bold become one entry "abcd", even when their format indices differ.
      if (pendingAttributes != nullptr &&
          (pendingAttributes == &attributes || sameAttributes(*pendingAttributes, attributes))) {
        pending += text;
        continue;
      }
      flush();
      pending = std::move(text);
      pendingAttributes = &attributes;
    }
    flush();
    // Written even when no run was found, so an empty block still has a delta array, and any
    // "delta" that came in with the block's data is replaced by the text the document holds now.
    block.data["delta"] = std::move(delta);
    return block;
  }

private:
  // Format indices mean something only within one document, so a reader must not be used for a
  // second one.
  const DocJson& attributesOf(const QTextFragment& fragment) {
    const int index = fragment.charFormatIndex();
    auto it = cache_.find(index);
    if (it == cache_.end()) it = cache_.emplace(index, runAttributes(fragment.charFormat())).first;
    return it->second;
  }

  std::unordered_map<int, DocJson> cache_;
};

struct FlatBlock {
  int depth;
  Block block;
};

// Calls `onBlock` for each block and `onTable` for each table of `frame` in document order, entering other frames.
template <typename OnBlock, typename OnTable>
void visitFrame(const QTextFrame& frame, const OnBlock& onBlock, const OnTable& onTable) {
  for (auto it = frame.begin(); !it.atEnd(); ++it) {
    // currentFrame() is null while the iterator stands on a block. A table is handed over whole
    // and not entered, so its cell blocks do not reach `onBlock`.
    if (QTextFrame* child = it.currentFrame()) {
      if (auto* table = qobject_cast<QTextTable*>(child)) {
        onTable(*table);
      } else {
        visitFrame(*child, onBlock, onTable);
      }
    } else {
      onBlock(it.currentBlock());
    }
  }
}

// The page block without children: a root other than a plain page keeps its type and data in the root frame.
Block rootBlock(const QTextDocument& document) {
  const QTextFrameFormat rootFormat = document.rootFrame()->frameFormat();
  Block root{"page", {}, DocJson::object()};
  if (rootFormat.hasProperty(blockprop::kType)) root.type = rootFormat.stringProperty(blockprop::kType).toStdString();
  if (rootFormat.hasProperty(blockprop::kData)) {
    DocJson data = jsonFromQString(rootFormat.stringProperty(blockprop::kData));
    // Data that does not parse to an object is ignored, and the root keeps its empty object.
    if (data.is_object()) root.data = std::move(data);
  }
  return root;
}

// Reads the document's blocks one by one as stored blocks with their depth; the tree is built from the depths.
class TextDocumentReader {
public:
  // Blocks that share a format share type, data and depth; reading the properties once per format saves the parse.
  BlockInfo infoOf(const QTextBlock& block) {
    // Atomic and text blocks need separate entries even when they share a format index, so the
    // index is doubled and the lowest bit tells them apart: format 5 gives 10 for a text block and
    // 11 for an atomic one.
    const long long index = static_cast<long long>(block.blockFormatIndex()) * 2 + (isAtomicBlock(block) ? 1 : 0);
    auto it = infos_.find(index);
    if (it == infos_.end()) it = infos_.emplace(index, blockInfo(block)).first;
    // Returned by value on purpose: callers move the data out of their copy, and the cached entry
    // must stay whole for the next block of that format.
    return it->second;
  }

  // A block outside tables; nullopt for Qt's untyped filler blocks around tables.
  std::optional<FlatBlock> readBlock(const QTextBlock& textBlock) {
    BlockInfo info = infoOf(textBlock);
    const int depth = info.depth;
    if (isAtomicBlock(textBlock)) {
      Block block{info.type.toStdString(), {}, std::move(info.data)};
      const QTextBlockFormat format = textBlock.blockFormat();
      if (format.hasProperty(blockprop::kOpaqueChildren)) {
        // An atomic block made by writeAtomic() from a table that is no grid carries its cells
        // here as a JSON array. They become children again; entries that Block::fromJson() cannot
        // read are left out.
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

  FlatBlock readTable(const QTextTable& table) {
    const QTextTableFormat format = table.format();
    Block block;
    block.type = format.hasProperty(blockprop::kType) ? format.stringProperty(blockprop::kType).toStdString()
                                                      : std::string("table");
    block.data = jsonFromQString(format.stringProperty(blockprop::kData));
    if (!block.data.is_object()) block.data = DocJson::object();
    // The counts come from the live table and overwrite the stored ones, so rows or columns added
    // or removed while editing are reflected.
    block.data["colsLen"] = table.columns();
    block.data["rowsLen"] = table.rows();
    // Cells are stored column by column, the order isGridTable() demands. Swapping the loops would
    // make the table fail that check when it is next loaded, and it would be shown as an opaque
    // object.
    for (int col = 0; col < table.columns(); ++col) {
      for (int row = 0; row < table.rows(); ++row) {
        block.children.push_back(readCell(table.cellAt(row, col), col, row));
      }
    }
    // A table at the top level has no depth property, and intProperty() then gives 0, which
    // matches writeTable() setting it only for depths above 0.
    return FlatBlock{format.intProperty(blockprop::kDepth), std::move(block)};
  }

  NoteDocument read(const QTextDocument& document) {
    std::vector<FlatBlock> flat;
    visitFrame(
        *document.rootFrame(),
        [&](const QTextBlock& block) {
          if (auto read = readBlock(block)) flat.push_back(std::move(*read));
        },
        [&](const QTextTable& table) { flat.push_back(readTable(table)); });
    return NoteDocument{buildTree(rootBlock(document), flat)};
  }

private:
  Block readCell(const QTextTableCell& cell, int col, int row) {
    Block block;
    block.type = "table/cell";
    block.data = jsonFromQString(cell.format().stringProperty(blockprop::kData));
    if (!block.data.is_object()) block.data = DocJson::object();
    // Positions are set anew from where the cell stands now, because the stored ones go stale as
    // soon as a row or column is inserted before it.
    block.data["colPosition"] = col;
    block.data["rowPosition"] = row;
    const int end = cell.lastCursorPosition().position();
    // A cell can hold several blocks once the user has pressed Enter in it. Each one becomes a
    // direct child of the cell; their depths are not used here.
    for (QTextBlock text = cell.firstCursorPosition().block(); text.isValid() && text.position() <= end;
         text = text.next()) {
      block.children.push_back(texts_.read(text, infoOf(text)));
    }
    return block;
  }

  // ancestors[0] is the root and ancestors[d + 1] the last block at nesting level d. Depths 0, 1,
  // 0 give a block with one child, then its sibling. A depth that skips levels attaches to the
  // deepest open block, and a negative one counts as 0.
  static Block buildTree(Block root, std::vector<FlatBlock>& flat) {
    std::vector<Block*> ancestors{&root};
    for (auto& [depth, block] : flat) {
      const auto wanted = static_cast<std::size_t>(std::max(depth, 0)) + 1;
      while (ancestors.size() > wanted)
        ancestors.pop_back();
      Block* parent = ancestors.back();
      parent->children.push_back(std::move(block));
      // The pointer stays valid although siblings may later move the vector's elements: before
      // anything is added to a parent, the pointers to its earlier children have been popped.
      ancestors.push_back(&parent->children.back());
    }
    return root;
  }

  TextBlockReader texts_;
  std::unordered_map<long long, BlockInfo> infos_;
};

// The text of every delta of the block and its children, one line each, as the store's plain text reads it.
void appendPlainText(const Block& block, QString& out) {
  appendBlockLine(block.data, out);
  for (const Block& child : block.children)
    appendPlainText(child, out);
}

// charFormatFor() with the compact text of the attributes already at hand.
QTextCharFormat charFormatWith(const DocJson& attributes, const QString& storedAttributes) {
  QTextCharFormat format;
  // The full attributes travel with the format, so those without a visible counterpart survive
  // editing. runAttributes() starts from this property and then corrects it by what the format
  // shows.
  format.setProperty(blockprop::kRunAttributes, storedAttributes);
  if (attributeSet(attributes, "bold")) format.setFontWeight(QFont::Bold);
  if (attributeSet(attributes, "italic")) format.setFontItalic(true);
  if (attributeSet(attributes, "underline")) format.setFontUnderline(true);
  if (attributeSet(attributes, "strikethrough")) format.setFontStrikeOut(true);
  if (attributeSet(attributes, "code")) {
    format.setProperty(blockprop::kInlineCode, true);
    format.setFontFamilies(monospaceFamilies());
    format.setFontFixedPitch(true);
  }
  if (const auto href = attributes.find("href"); href != attributes.end() && href->is_string()) {
    format.setAnchor(true);
    format.setAnchorHref(QString::fromStdString(href->get<std::string>()));
  }
  return format;
}

} // namespace

QTextCharFormat charFormatFor(const DocJson& attributes) {
  // A run without attributes gets an empty format with no property at all, the same result
  // runFormat() gives for it.
  if (!attributes.is_object() || attributes.empty()) return {};
  return charFormatWith(attributes, jsonToQString(attributes));
}

DocJson runAttributes(const QTextCharFormat& format) {
  DocJson attributes = DocJson::object();
  if (format.hasProperty(blockprop::kRunAttributes)) {
    attributes = jsonFromQString(format.stringProperty(blockprop::kRunAttributes));
    if (!attributes.is_object()) attributes = DocJson::object();
  }
  // What the format shows wins over the stored attributes, since editing commands change the
  // formatting and not the JSON. A stored bold is erased when the weight falls below DemiBold, and
  // added when the weight reaches it.
  setFlag(attributes, "bold", format.fontWeight() >= QFont::DemiBold);
  setFlag(attributes, "italic", format.fontItalic());
  setFlag(attributes, "underline", format.fontUnderline());
  setFlag(attributes, "strikethrough", format.fontStrikeOut());
  setFlag(attributes, "code", format.boolProperty(blockprop::kInlineCode));
  const QString href = format.isAnchor() ? format.anchorHref() : QString();
  if (!href.isEmpty()) {
    const std::string target = href.toStdString();
    const auto stored = attributes.find("href");
    // The stored href is replaced only when it differs from the anchor's target. Without an
    // anchor, or with an empty target, the attribute goes.
    if (stored == attributes.end() || !stored->is_string() || stored->get<std::string>() != target) {
      attributes["href"] = target;
    }
  } else {
    attributes.erase("href");
  }
  return attributes;
}

// Tells whether a table can become a real QTextTable without losing anything: cells in column
// order and exactly one childless text block in each. With 2 rows, the child at index 3 must have
// column 3 / 2 = 1 and row 3 % 2 = 1. writeTable() relies on these checks and does not repeat
// them.
bool isGridTable(const Block& table) {
  if (table.type != "table" || !isCompleteTable(table)) return false;
  const auto rows = table.data.at("rowsLen").get<std::int64_t>();
  const auto cols = table.data.at("colsLen").get<std::int64_t>();
  // Checked before the loop, which divides by `rows`.
  if (rows < 1 || cols < 1) return false;
  for (std::size_t i = 0; i < table.children.size(); ++i) {
    const Block& cell = table.children[i];
    const auto index = static_cast<std::int64_t>(i);
    if (cell.type != "table/cell" || cell.data.at("colPosition").get<std::int64_t>() != index / rows ||
        cell.data.at("rowPosition").get<std::int64_t>() != index % rows) {
      return false;
    }
    if (cell.children.size() != 1 || !cell.children[0].hasText() || !cell.children[0].children.empty()) return false;
  }
  return true;
}

TextDocumentWriter::TextDocumentWriter(QTextCursor cursor, bool reuseCurrent)
    : cursor_(std::move(cursor)), reuse_(reuseCurrent) {}

// A fresh document, a new table cell and the spot after a table already hold an empty block. The
// first block written there takes it over, as inserting another would leave a blank one in front.
// The flag holds for one block only.
void TextDocumentWriter::startBlock(const QTextBlockFormat& format) {
  if (reuse_) {
    cursor_.setBlockFormat(format);
    // The block's character format is reset, so that no formatting left at this spot carries over
    // into the new block.
    cursor_.setBlockCharFormat(QTextCharFormat());
    reuse_ = false;
  } else {
    cursor_.insertBlock(format, QTextCharFormat());
  }
}

QTextBlockFormat TextDocumentWriter::textBlockFormat(const Block& block, int depth) {
  const auto delta = block.data.find("delta");
  // Shortcut for the common block whose data is just its delta. The text does not enter the
  // format, so type and depth are enough as a key and the longer key of sharedBlockFormat() need
  // not be built.
  if (block.data.size() != 1 || delta == block.data.end() || !delta->is_array()) {
    return sharedBlockFormat(block, depth, true);
  }
  auto known = plainBlockFormats_.find({block.type, depth});
  if (known == plainBlockFormats_.end()) {
    known = plainBlockFormats_.emplace(std::pair{block.type, depth}, blockFormatFor(block, depth, true)).first;
  }
  return known->second;
}

const QTextBlockFormat& TextDocumentWriter::sharedBlockFormat(const Block& block, int depth, bool textBlock) {
  // Everything the format is made from, each part unambiguous: names with their length, values as compact JSON.
  // A text block's "delta" array counts as 0, the way the format stores it.
  std::string key = textBlock ? "t" : "a";
  // An atomic block of type "image" at depth 2 with the data {"w":5} gives "a2:5:image1:w5,".
  // Without the lengths, a type and the name after it could run together and two different blocks
  // could share a key.
  key += std::to_string(depth);
  key += ':';
  key += std::to_string(block.type.size());
  key += ':';
  key += block.type;
  for (const auto& [name, value] : block.data.items()) {
    key += std::to_string(name.size());
    key += ':';
    key += name;
    key += textBlock && name == "delta" && value.is_array() ? std::string("0") : compactText(value);
    key += ',';
  }
  auto known = blockFormats_.find(key);
  if (known == blockFormats_.end()) {
    known = blockFormats_.emplace(std::move(key), blockFormatFor(block, depth, textBlock)).first;
  }
  return known->second;
}

const QTextCharFormat& TextDocumentWriter::runFormat(const DocJson& attributes) {
  // Attributes read as Block::text() reads them: anything but an object is none, null entries are absent.
  if (!attributes.is_object()) return runFormat(DocJson::object());
  // Null entries are stripped and the call repeated once; the copy has none left, so the recursion
  // ends there. Attributes that differ only in nulls thus share one format.
  if (std::any_of(attributes.begin(), attributes.end(), [](const DocJson& value) { return value.is_null(); })) {
    DocJson kept = DocJson::object();
    for (const auto& [key, value] : attributes.items()) {
      if (!value.is_null()) kept[key] = value;
    }
    return runFormat(kept);
  }
  // The key is also the text stored in the format's kRunAttributes, which saves writing the JSON
  // twice. It is moved into the map only after the format has been made from it.
  std::string key = compactText(attributes);
  auto known = runFormats_.find(key);
  if (known == runFormats_.end()) {
    QTextCharFormat format =
        attributes.empty() ? QTextCharFormat() : charFormatWith(attributes, QString::fromStdString(key));
    known = runFormats_.emplace(std::move(key), std::move(format)).first;
  }
  return known->second;
}

void TextDocumentWriter::writeRuns(const Block& block) {
  // The runs of Block::text(), read straight from the stored delta.
  const auto delta = block.data.find("delta");
  if (delta == block.data.end()) return;
  forEachRun(*delta, [this](const std::string& text, const DocJson& attributes) {
    cursor_.insertText(storedText(text), runFormat(attributes));
  });
}

void TextDocumentWriter::write(const Block& block, int depth) {
  if (block.type == "table" && isGridTable(block)) {
    writeTable(block, depth);
    return;
  }
  // A block is text if it has readable text, or if its type is a text type and it has no delta
  // yet, as with a new empty paragraph. Everything else becomes an object, so a block with an
  // unreadable delta keeps its data instead of being shown as empty text.
  const bool text = !isAtomicType(block.type) &&
                    (block.hasText() || (isTextType(block.type) && block.data.find("delta") == block.data.end()));
  if (!text) {
    writeAtomic(block, depth);
    return;
  }
  startBlock(textBlockFormat(block, depth));
  writeRuns(block);
  // Children follow their parent as ordinary blocks one level deeper. Only this order together
  // with the depth records the nesting.
  for (const auto& child : block.children)
    write(child, depth + 1);
}

void TextDocumentWriter::writeAtomic(const Block& block, int depth) {
  // A table that cannot be a grid keeps its cells inside the one object that stands for it.
  const bool opaque = block.type == "table";
  // The opaque table's format is made for it alone, because the cells are added to it below; a
  // cached format would not tell two such tables apart.
  QTextBlockFormat format = opaque ? blockFormatFor(block, depth, false) : sharedBlockFormat(block, depth, false);
  if (opaque && !block.children.empty()) {
    DocJson children = DocJson::array();
    for (const auto& child : block.children)
      children.push_back(child.toJson());
    format.setProperty(blockprop::kOpaqueChildren, jsonToQString(children));
  }
  startBlock(format);
  QTextCharFormat object;
  object.setObjectType(kBlockObjectType);
  // The single replacement character with this object type is what the registered object handler
  // stands in for. It is the block's only content.
  cursor_.insertText(QString(QChar(kObjectReplacement)), object);
  // The cells of an opaque table already sit in its format. Writing them as blocks too would store
  // them twice.
  if (!opaque) {
    for (const auto& child : block.children)
      write(child, depth + 1);
  }
}

void TextDocumentWriter::writeTable(const Block& table, int depth) {
  const auto rows = static_cast<int>(table.data.at("rowsLen").get<std::int64_t>());
  const auto cols = static_cast<int>(table.data.at("colsLen").get<std::int64_t>());
  QTextTableFormat format;
  format.setProperty(blockprop::kType, QString::fromStdString(table.type));
  format.setProperty(blockprop::kData, jsonToQString(table.data));
  if (depth > 0) format.setProperty(blockprop::kDepth, depth);
  // Flat grey grid lines and fixed column widths, as the stored table describes them.
  format.setBorder(2);
  format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  format.setBorderBrush(QColor(0x5C, 0x4E, 0x52));
  format.setBorderCollapse(true);
  format.setCellPadding(8);
  format.setCellSpacing(0);
  const auto width = table.data.find("colDefaultWidth");
  // A missing or non-numeric width gives 160, and the maximum below keeps columns at 40 or more: a
  // stored width of 20 becomes 40.
  const qreal columnWidth = width != table.data.end() && width->is_number() ? width->get<double>() : 160.0;
  format.setColumnWidthConstraints(
      QList<QTextLength>(cols, QTextLength(QTextLength::FixedLength, std::max<qreal>(columnWidth, 40))));
  QTextTable* grid = cursor_.insertTable(rows, cols, format);
  for (const auto& cell : table.children) {
    const auto col = static_cast<int>(cell.data.at("colPosition").get<std::int64_t>());
    const auto row = static_cast<int>(cell.data.at("rowPosition").get<std::int64_t>());
    QTextTableCell gridCell = grid->cellAt(row, col);
    // Starts from the cell's existing format, so that setFormat() adds the data and keeps what the
    // table has already set.
    QTextCharFormat cellFormat = gridCell.format();
    cellFormat.setProperty(blockprop::kData, jsonToQString(cell.data));
    gridCell.setFormat(cellFormat);
    // Each new cell holds one empty block, hence a writer of its own that reuses it. Its depth is
    // 0 because nesting starts afresh inside a cell.
    TextDocumentWriter inCell(gridCell.firstCursorPosition(), true);
    const Block& text = cell.children.front();
    inCell.startBlock(inCell.textBlockFormat(text, 0));
    inCell.writeRuns(text);
  }
  // The cursor leaves the last cell for the block behind the table, which the next block written
  // takes over. If nothing follows, that block stays untyped and is skipped as filler on reading.
  cursor_ = grid->lastCursorPosition();
  cursor_.movePosition(QTextCursor::NextBlock);
  reuse_ = true;
}

void toTextDocument(const NoteDocument& note, QTextDocument& document) {
  // Turning undo off drops the history, so the user cannot undo back past the loading of the note.
  // It is turned on again once the content is in.
  document.setUndoRedoEnabled(false);
  document.clear();
  // A root other than a plain page is rare but must come back as it was.
  if (note.root.type != "page" || !note.root.data.empty()) {
    QTextFrameFormat rootFormat = document.rootFrame()->frameFormat();
    rootFormat.setProperty(blockprop::kType, QString::fromStdString(note.root.type));
    if (!note.root.data.empty()) rootFormat.setProperty(blockprop::kData, jsonToQString(note.root.data));
    document.rootFrame()->setFrameFormat(rootFormat);
  }
  QTextCursor cursor(&document);
  // Groups the whole build into one edit, so the document reports it once at the end and not for
  // each inserted block.
  cursor.beginEditBlock();
  TextDocumentWriter writer(cursor, true);
  for (const auto& block : note.root.children)
    writer.write(block, 0);
  cursor.endEditBlock();
  document.setUndoRedoEnabled(true);
  // Registered after the content is in, so that a new document is not laid out block by block while it is built.
  installBlockObjectHandler(document);
}

NoteDocument fromTextDocument(const QTextDocument& document) {
  return TextDocumentReader().read(document);
}

namespace {

// Splits a block's JSON where its children belong, so that write() can put following deeper blocks
// between head and tail without converting this block again. Children already held by the block,
// such as table cells, are written out here.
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
  // The texts are joined without a separator, and the lengths keep them apart: blocks "ab", "c"
  // and "a", "bc" both give "abc", but lengths 3, 2 and 2, 3, as each length counts the block's
  // end.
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
  StoredTextWriter::Key key;
  // Maps table format indices to negative numbers: 0 becomes -1 and 7 becomes -8.
  key.blockFormat = -1 - table.formatIndex();
  key.runs = {table.rows(), table.columns()};
  for (int col = 0; col < table.columns(); ++col) {
    for (int row = 0; row < table.rows(); ++row) {
      const QTextTableCell cell = table.cellAt(row, col);
      key.runs.push_back(cell.tableCellFormatIndex());
      const int end = cell.lastCursorPosition().position();
      for (QTextBlock text = cell.firstCursorPosition().block(); text.isValid() && text.position() <= end;
           text = text.next()) {
        appendBlockKey(key, text);
      }
    }
  }
  return key;
}

// The converted form a block carries between saves, and the writer generation that made it.
class KeptPiece : public QTextBlockUserData {
public:
  KeptPiece(StoredTextWriter::Piece piece, quint64 generation) : piece_(std::move(piece)), generation_(generation) {}

  const StoredTextWriter::Piece& piece() const { return piece_; }
  quint64 generation() const { return generation_; }

private:
  StoredTextWriter::Piece piece_;
  quint64 generation_;
};

} // namespace

std::size_t StoredTextWriter::KeyHash::operator()(const Key& key) const {
  return qHashRange(key.runs.begin(), key.runs.end(), qHash(key.text, static_cast<std::size_t>(key.blockFormat)));
}

StoredTextWriter::StoredTextWriter(const QTextDocument& document) : document_(document) {
  // Qt reports changes only for a document that has a layout.
  document_.documentLayout();
  // Only the added length matters, as positions refer to the document after the change. A pure
  // deletion reports 0 and still drops the block at `from`, where the remaining text was joined.
  changes_ = QObject::connect(&document_, &QTextDocument::contentsChange,
                              [this](int from, int, int added) { forget(from, added); });
}

StoredTextWriter::~StoredTextWriter() {
  // The lambda holds `this` and the connection has no receiver object that would end it, so a
  // later edit would otherwise call into a destroyed writer.
  QObject::disconnect(changes_);
}

void StoredTextWriter::clear() {
  // Makes the pieces on all blocks stale without visiting them; each is replaced when prepare() or
  // write() next reaches it. Table entries carry no generation and are dropped at once.
  ++generation_;
  tables_.clear();
}

void StoredTextWriter::forget(int from, int length) {
  // Every block the change reaches, the ones at both of its ends included; a split or a merge leaves a block there.
  for (QTextBlock block = document_.findBlock(from); block.isValid() && block.position() <= from + length;
       block = block.next()) {
    // Only pieces of this kind are removed. User data that another part of the program has put on
    // the block stays.
    if (dynamic_cast<KeptPiece*>(block.userData()) != nullptr) block.setUserData(nullptr);
  }
}

int StoredTextWriter::prepare(int position, int count) {
  TextDocumentReader reader;
  QTextBlock block = document_.findBlock(position);
  // Blocks that are passed over count as well, so `count` limits the steps of one call and not
  // only the conversions.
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
      // Continues behind the table, but only if that is really further on; otherwise it takes the
      // next block, so each step moves forward and the loop ends.
      block = !after.isValid() || after.position() > block.position() ? after : block.next();
      continue;
    }
    QTextBlockUserData* data = block.userData();
    const auto* kept = dynamic_cast<const KeptPiece*>(data);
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
        const auto* kept = dynamic_cast<const KeptPiece*>(data);
        // Three cases: a current piece is used as it is, a missing or stale one is made and kept
        // on the block, and with foreign user data the piece is made for this save only, as
        // setting ours would delete the other.
        if (kept == nullptr || kept->generation() != generation_) {
          if (data != nullptr && kept == nullptr) {
            const Piece& piece = unkept.emplace_back(convert(block));
            if (!piece.filler) pieces.push_back(&piece);
            return;
          }
          auto made = std::make_unique<KeptPiece>(convert(block), generation_);
          kept = made.get();
          // setUserData() is not const, so it is called on a copy of the handle, which refers to
          // the same block of the document.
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
  // Reserves an eighth more than last time, so a note that grew a little needs no reallocation:
  // 8000 bytes last time reserve 9000.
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
  // Ends the innermost open block: closes its children array if one was begun, then adds its tail.
  // Every pushed piece must pass through here once for the JSON to balance.
  const auto close = [&] {
    if (open.back().hasChildren) result.json += ']';
    result.json += open.back().piece->tail;
    open.pop_back();
  };
  // `open` plays the part of `ancestors` in buildTree() and must follow the same depth rule. For
  // depths 0, 1, 0 the third piece closes the two before it, and a comma then joins it to the
  // first as a sibling.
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
    // With children of its own the array is left open and marked as begun, so a deeper piece that
    // follows is added after a comma and close() writes the bracket.
    open.push_back({piece, ownChildren});
    plain += piece->plainText;
  }
  while (!open.empty())
    close();
  result.json += '}';
  // Only tables met during this save carry over, so the entries of deleted or since edited tables
  // do not pile up.
  tables_ = std::move(tables);
  lastJsonSize_ = result.json.size();
  lastPlainSize_ = plain.size();
  result.plainText = plain.trimmed();
  return result;
}

// Converts a single block outside any tree: its depth is not reported and no children are
// attached. The reader is made for this one call, so nothing is cached between calls.
Block blockFromTextBlock(const QTextBlock& block) {
  if (isAtomicBlock(block)) {
    BlockInfo info = blockInfo(block);
    return Block{info.type.toStdString(), {}, std::move(info.data)};
  }
  return TextBlockReader().read(block, blockInfo(block));
}

} // namespace velmo
