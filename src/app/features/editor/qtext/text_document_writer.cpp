/*
 * Builds the content of a QTextDocument from stored blocks. write() sends each block down one of
 * three paths: a real QTextTable for a grid table, a text block with styled runs, or a block
 * holding one object character. Children follow their parent as further blocks one depth deeper,
 * and the reader rebuilds the tree from those depths. The paths share cursor_, which moves forward
 * as content goes in, and reuse_, which says that the cursor's block is still empty and must be
 * filled before a new one is inserted. Formats are cached per writer, since each costs a JSON
 * encoding.
 */
#include "features/editor/qtext/text_document_writer.h"

#include "core/document/block_nodes.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/block_object_handler.h"
#include "features/editor/qtext/run_format.h"

#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <algorithm>

namespace velmo {
namespace {

// insertText() starts a new block at a newline, so line breaks inside one stored block go in as
// line separators; documentText() in the reader turns them back.
QString storedText(const std::string& text) {
  QString out = QString::fromStdString(text);
  out.replace(QLatin1Char('\n'), QChar(kLineSeparator));
  return out;
}

} // namespace

bool isGridTable(const Block& table) {
  if (table.type != "table" || !isCompleteTable(table)) return false;
  const auto rows = table.data.at("rowsLen").get<std::int64_t>();
  const auto cols = table.data.at("colsLen").get<std::int64_t>();
  // Must come before the loop, which divides by `rows`.
  if (rows < 1 || cols < 1) return false;
  for (std::size_t i = 0; i < table.children.size(); ++i) {
    const Block& cell = table.children[i];
    const auto index = static_cast<std::int64_t>(i);
    // Cell i belongs at column i / rows and row i % rows: with 3 rows, cell 4 must say column 1,
    // row 1. The type is tested first, so the positions are only looked up on real cells.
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

// Each written block except a grid table begins here. The empty character format keeps the style
// of the preceding run from carrying over into the new block.
void TextDocumentWriter::startBlock(const QTextBlockFormat& format) {
  if (reuse_) {
    cursor_.setBlockFormat(format);
    cursor_.setBlockCharFormat(QTextCharFormat());
    // Only one block can be taken over; without this reset the next one would overwrite the format
    // just set.
    reuse_ = false;
  } else {
    cursor_.insertBlock(format, QTextCharFormat());
  }
}

// Blocks whose data is just a delta array need no string key: type and depth settle their format.
// Anything else goes through sharedBlockFormat.
QTextBlockFormat TextDocumentWriter::textBlockFormat(const Block& block, int depth) {
  const auto delta = block.data.find("delta");
  if (block.data.size() != 1 || delta == block.data.end() || !delta->is_array()) {
    return sharedBlockFormat(block, depth, true);
  }
  auto known = plainBlockFormats_.find({block.type, depth});
  if (known == plainBlockFormats_.end()) {
    known = plainBlockFormats_.emplace(std::pair{block.type, depth}, blockFormatFor(block, depth, true)).first;
  }
  return known->second;
}

// A text block "heading" at depth 1 with a delta and level 2 gets the key
// "t1:7:heading5:delta0,5:level2,", so headings that differ only in their text share a format. The
// returned reference stays valid as the map grows, because its elements do not move.
const QTextBlockFormat& TextDocumentWriter::sharedBlockFormat(const Block& block, int depth, bool textBlock) {
  // Everything the format is made from, each part unambiguous: names with their length, values as compact JSON.
  // A text block's "delta" array counts as 0, the way the format stores it.
  std::string key = textBlock ? "t" : "a";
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

// Both early returns call this again with cleaned attributes, so the key is made from an object
// without nulls. {"bold":true,"href":null} therefore ends at the same format as {"bold":true}, and
// no attributes at all end at a plain QTextCharFormat.
const QTextCharFormat& TextDocumentWriter::runFormat(const DocJson& attributes) {
  // Attributes read as Block::text() reads them: anything but an object is none, null entries are absent.
  if (!attributes.is_object()) return runFormat(DocJson::object());
  if (std::any_of(attributes.begin(), attributes.end(), [](const DocJson& value) { return value.is_null(); })) {
    DocJson kept = DocJson::object();
    for (const auto& [key, value] : attributes.items()) {
      if (!value.is_null()) kept[key] = value;
    }
    return runFormat(kept);
  }
  std::string key = compactText(attributes);
  auto known = runFormats_.find(key);
  if (known == runFormats_.end()) {
    QTextCharFormat format =
        attributes.empty() ? QTextCharFormat() : charFormatFor(attributes, QString::fromStdString(key));
    known = runFormats_.emplace(std::move(key), std::move(format)).first;
  }
  return known->second;
}

// Inserts at cursor_, so startBlock() must have run for this block. Without a delta the block
// simply stays empty.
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
  // A text type with no delta at all still becomes an empty block that can be typed in. An atomic
  // type never does, whatever its data holds.
  const bool text = !isAtomicType(block.type) &&
                    (block.hasText() || (isTextType(block.type) && block.data.find("delta") == block.data.end()));
  if (!text) {
    writeAtomic(block, depth);
    return;
  }
  startBlock(textBlockFormat(block, depth));
  writeRuns(block);
  for (const auto& child : block.children)
    write(child, depth + 1);
}

// The block's type and data travel in its block format; the single object character gives it
// content to draw. That character's object type is what the handler installed by toTextDocument is
// looked up by.
void TextDocumentWriter::writeAtomic(const Block& block, int depth) {
  // A table that cannot be a grid keeps its cells inside the one object that stands for it.
  const bool opaque = block.type == "table";
  QTextBlockFormat format = opaque ? blockFormatFor(block, depth, false) : sharedBlockFormat(block, depth, false);
  if (opaque && !block.children.empty()) {
    DocJson children = DocJson::array();
    for (const auto& child : block.children)
      children.push_back(child.toJson());
    // readBlock parses this property back into children. A table without cells gets no property
    // and reads back without children.
    format.setProperty(blockprop::kOpaqueChildren, jsonToQString(children));
  }
  startBlock(format);
  QTextCharFormat object;
  object.setObjectType(kBlockObjectType);
  cursor_.insertText(QString(QChar(kObjectReplacement)), object);
  // The cells of an opaque table are already in the property; writing them as blocks too would
  // store them twice on the next read.
  if (!opaque) {
    for (const auto& child : block.children)
      write(child, depth + 1);
  }
}

// Needs a table that passed isGridTable: the sizes, the positions and the single text child of
// each cell are used here unchecked.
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
  // The width falls back to 160 when none is stored, and 40 is the least a column gets: a stored
  // 20 becomes 40.
  const qreal columnWidth = width != table.data.end() && width->is_number() ? width->get<double>() : 160.0;
  format.setColumnWidthConstraints(
      QList<QTextLength>(cols, QTextLength(QTextLength::FixedLength, std::max<qreal>(columnWidth, 40))));
  QTextTable* grid = cursor_.insertTable(rows, cols, format);
  for (const auto& cell : table.children) {
    const auto col = static_cast<int>(cell.data.at("colPosition").get<std::int64_t>());
    const auto row = static_cast<int>(cell.data.at("rowPosition").get<std::int64_t>());
    QTextTableCell gridCell = grid->cellAt(row, col);
    // Starts from the cell's present format so that setting the data keeps its other properties.
    QTextCharFormat cellFormat = gridCell.format();
    cellFormat.setProperty(blockprop::kData, jsonToQString(cell.data));
    gridCell.setFormat(cellFormat);
    // A new cell already holds one empty block, which the text takes over; inserting another would
    // leave a blank line above it. Depth is 0 because nesting starts afresh in a cell.
    TextDocumentWriter inCell(gridCell.firstCursorPosition(), true);
    const Block& text = cell.children.front();
    inCell.startBlock(inCell.textBlockFormat(text, 0));
    inCell.writeRuns(text);
  }
  // Steps from the last cell into the block Qt keeps behind the table. With reuse_ set, the next
  // block written fills it; if none follows, it stays untyped and the reader passes over it.
  cursor_ = grid->lastCursorPosition();
  cursor_.movePosition(QTextCursor::NextBlock);
  reuse_ = true;
}

void toTextDocument(const NoteDocument& note, QTextDocument& document) {
  // Turning undo off drops the old history and keeps the filling from being recorded.
  document.setUndoRedoEnabled(false);
  document.clear();
  // A root other than a plain page is rare but must come back as it was.
  if (note.root.type != "page" || !note.root.data.empty()) {
    // Must follow clear(), which would discard a root frame format set earlier.
    QTextFrameFormat rootFormat = document.rootFrame()->frameFormat();
    rootFormat.setProperty(blockprop::kType, QString::fromStdString(note.root.type));
    if (!note.root.data.empty()) rootFormat.setProperty(blockprop::kData, jsonToQString(note.root.data));
    document.rootFrame()->setFrameFormat(rootFormat);
  }
  QTextCursor cursor(&document);
  // The edit block belongs to the document, so it also groups what the writer does through its own
  // copy of the cursor.
  cursor.beginEditBlock();
  // clear() leaves a single empty block, which the first written block takes over.
  TextDocumentWriter writer(cursor, true);
  for (const auto& block : note.root.children)
    writer.write(block, 0);
  cursor.endEditBlock();
  document.setUndoRedoEnabled(true);
  // Registered after the content is in, so that a new document is not laid out block by block while it is built.
  installBlockObjectHandler(document);
}

} // namespace velmo
