/*
 * Carries out Enter, Backspace, Delete, depth changes and typed Markdown on a note kept as a flat
 * run of QTextBlocks. Nesting is a depth number, so a block's children are the deeper blocks right
 * behind it, and changing its depth means shifting that whole run. The bool results tell whether a
 * rule dealt with the input; true can also mean that nothing had to change, as for Backspace at
 * the start of the document. Markdown conversions first insert the typed character and only then
 * open an edit step, so that one undo gives back the text as typed. Atomic blocks and table cells
 * are handled apart from ordinary text.
 */
#include "features/editor/editing/block_editing.h"

#include "core/document/block_nodes.h"
#include "core/document/link_url.h"
#include "features/editor/editing/block_commands.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/run_format.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>
#include <array>
#include <optional>

namespace velmo {
namespace {

// Closes the edit block on every return path. Pairs may nest, as when insertBlockNode runs inside
// a step here: Qt ends the undo step only with the outermost one.
class EditStep {
public:
  explicit EditStep(QTextCursor& cursor) : cursor_(cursor) { cursor_.beginEditBlock(); }
  ~EditStep() { cursor_.endEditBlock(); }
  EditStep(const EditStep&) = delete;
  EditStep& operator=(const EditStep&) = delete;

private:
  QTextCursor& cursor_;
};

// A block in a cell reports its table's depth. A missing property reads as 0, the top level.
int depthOf(const QTextBlock& block) {
  if (QTextTable* table = tableOf(block)) return table->format().intProperty(blockprop::kDepth);
  return block.blockFormat().intProperty(blockprop::kDepth);
}

// Fillers outside tables: an untyped empty block inside a cell is the cell's text.
bool isFiller(const QTextBlock& block) {
  return isFillerBlock(block) && tableOf(block) == nullptr;
}

// The attributes a block keeps whatever its type becomes.
DocJson carriedData(const QTextBlock& block) {
  const DocJson data = blockInfo(block).data;
  DocJson kept = DocJson::object();
  for (const char* key : {"textDirection", "bgColor"}) {
    if (const auto it = data.find(key); it != data.end() && !it->is_null()) kept[key] = *it;
  }
  return kept;
}

// Carried values overwrite those in `data`, so a paragraph turned into a list item keeps its own
// direction and background.
DocJson withCarried(const QTextBlock& block, DocJson data) {
  // Kept in a variable because items() only refers to its object; a temporary could be gone before
  // the loop runs.
  const DocJson carried = carriedData(block);
  for (const auto& [key, value] : carried.items())
    data[key] = value;
  return data;
}

// Clamped at 0, so outdenting a run that also holds top-level blocks leaves those where they are.
void setDepth(const QTextBlock& block, int depth) {
  QTextBlockFormat format = block.blockFormat();
  setBlockDepth(format, std::max(depth, 0));
  QTextCursor(block).setBlockFormat(format);
}

// The block and every following block nested below it (fillers included), as the last block of that run.
QTextBlock lastOfSubtree(const QTextBlock& block) {
  // With depths 1, 2, 3, 1 the run from the first block ends at the third; a block without
  // children is its own last one. A filler never ends the run, while a cell block is judged by its
  // table's depth.
  const int depth = depthOf(block);
  QTextBlock last = block;
  for (QTextBlock next = block.next(); next.isValid(); next = next.next()) {
    if (tableOf(next) != nullptr || isFiller(next)) {
      if (tableOf(next) != nullptr && depthOf(next) <= depth) break;
      last = next;
      continue;
    }
    if (depthOf(next) <= depth) break;
    last = next;
  }
  return last;
}

// Shifts every stored block from `first` to `last` (table cells excepted: their table moves) by `delta`.
void shiftDepth(const QTextBlock& first, const QTextBlock& last, int delta) {
  // The blocks of all cells lead to the same table, so the last one moved is remembered; a 2 by 2
  // table would otherwise shift at least four times.
  QTextTable* lastTable = nullptr;
  for (QTextBlock block = first; block.isValid(); block = block.next()) {
    if (QTextTable* table = tableOf(block)) {
      if (table != lastTable) {
        QTextTableFormat format = table->format();
        const int depth = std::max(format.intProperty(blockprop::kDepth) + delta, 0);
        // Depth 0 is stored by leaving the property out, which reads back as 0.
        if (depth > 0) {
          format.setProperty(blockprop::kDepth, depth);
        } else {
          format.clearProperty(blockprop::kDepth);
        }
        table->setFormat(format);
        lastTable = table;
      }
    } else if (!isFiller(block)) {
      setDepth(block, depthOf(block) + delta);
    }
    if (block == last) break;
  }
}

// The closest earlier block at the same depth before any shallower one, as (type, found).
std::optional<QString> previousSiblingType(const QTextBlock& block) {
  const int depth = depthOf(block);
  for (QTextBlock prev = block.previous(); prev.isValid(); prev = prev.previous()) {
    if (isFiller(prev)) continue;
    const int prevDepth = depthOf(prev);
    // Deeper blocks are children of an earlier sibling and are passed over. A shallower one is the
    // parent, which means this block is a first child and has no sibling before it.
    if (prevDepth > depth) continue;
    if (prevDepth < depth) return std::nullopt;
    // A cell's own type does not matter here; "table" is a type that allowsChildren() refuses.
    return tableOf(prev) != nullptr ? QStringLiteral("table") : blockType(prev);
  }
  return std::nullopt;
}

// Removes a whole block; the caret goes to the end of the block before it, or to the start of the one after it.
void removeBlock(QTextCursor& cursor, const QTextBlock& block) {
  const QTextBlock prev = block.previous();
  const QTextBlock next = block.next();
  QTextCursor range(block);
  // The range takes the break before the block along with its content, and the previous block
  // keeps its format. With "ab" at 0 and this block "cd" at 3, both of length 3 with their
  // separators, it runs from 2 to 5.
  if (prev.isValid()) {
    range.setPosition(prev.position() + prev.length() - 1);
    range.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    range.removeSelectedText();
    cursor.setPosition(range.position());
    return;
  }
  if (!next.isValid()) {
    // The only block: it becomes an empty paragraph.
    range.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    range.removeSelectedText();
    range.setBlockFormat(blockFormatFor(paragraphNode(), 0, true));
    cursor.setPosition(range.position());
    return;
  }
  // For the first of several blocks the range reaches the start of the next one, whose text moves
  // up. Its formats are copied beforehand, because they are put on the joined block after the
  // removal.
  const QTextBlockFormat nextFormat = next.blockFormat();
  const QTextCharFormat nextChars = next.charFormat();
  range.setPosition(next.position(), QTextCursor::KeepAnchor);
  range.removeSelectedText();
  range.setBlockFormat(nextFormat);
  range.setBlockCharFormat(nextChars);
  cursor.setPosition(range.block().position());
}

// Data of the old type, such as "checked", is dropped; only the carried keys stay.
void turnIntoParagraph(const QTextBlock& block) {
  setTextBlockType(block, "paragraph", carriedData(block));
}

// The data of a new item that continues a list (Enter): unchecked, without a start number.
DocJson continuedData(const QString& type) {
  if (type == QLatin1String("todo_list")) return todoNode(false).data;
  return paragraphNode().data;
}

DocJson withoutKey(DocJson data, const char* key) {
  data.erase(key);
  return data;
}

// Styles set by inline markers, without stored attributes so that a run's unknown keys survive the merge.
QTextCharFormat inlineStyle(const char* attribute) {
  DocJson attributes = DocJson::object();
  attributes[attribute] = true;
  QTextCharFormat format = charFormatFor(attributes);
  format.clearProperty(blockprop::kRunAttributes);
  return format;
}

// The lengths count with the typed character in place: "**ab**" gives start 0, openLength 2 and
// closeLength 2.
struct InlineMatch {
  int start = 0;       // opening marker, offset in the block
  int openLength = 0;  // opening marker
  int closeLength = 0; // closing marker including the typed character
  QTextCharFormat style;
};

std::optional<InlineMatch> matchInline(const QString& before, QChar typed) {
  struct Rule {
    QChar typed;
    QRegularExpression pattern; // on the text before the caret; group "open" starts at the opening marker
    int openLength;
    int closeBefore; // closing characters already typed before this one
    const char* attribute;
  };
  // The first rule that matches wins, so the order counts: "~~a~" has to meet the two-tilde rule
  // first. The one-star pattern allows no star beside its opening one, so "**a" plus "*" matches
  // nothing yet and "**a*" plus "*" reaches bold. An underscore right behind a word character does
  // not open italic, which leaves snake_case names alone. The patterns are static and built once.
  static const std::array<Rule, 7> rules = {{
      {QLatin1Char('`'), QRegularExpression(QStringLiteral("(?<open>`)[^`]+$")), 1, 0, "code"},
      {QLatin1Char('*'), QRegularExpression(QStringLiteral("(?:^|[^*])(?<open>\\*)[^*\\s][^*]*$")), 1, 0, "italic"},
      {QLatin1Char('_'), QRegularExpression(QStringLiteral("(?:^|[^_\\w])(?<open>_)[^_\\s][^_]*$")), 1, 0, "italic"},
      {QLatin1Char('~'), QRegularExpression(QStringLiteral("(?<open>~~)[^~]+~$")), 2, 1, "strikethrough"},
      {QLatin1Char('~'), QRegularExpression(QStringLiteral("(?:^|[^~])(?<open>~)[^~]+$")), 1, 0, "strikethrough"},
      {QLatin1Char('*'), QRegularExpression(QStringLiteral("(?<open>\\*\\*)[^*]+\\*$")), 2, 1, "bold"},
      {QLatin1Char('_'), QRegularExpression(QStringLiteral("(?<open>__)[^_]+_$")), 2, 1, "bold"},
  }};
  for (const Rule& rule : rules) {
    if (rule.typed != typed) continue;
    const QRegularExpressionMatch match = rule.pattern.match(before);
    if (!match.hasMatch()) continue;
    InlineMatch found;
    found.start = static_cast<int>(match.capturedStart(QStringLiteral("open")));
    found.openLength = rule.openLength;
    // The typed character is not part of `before`, hence the extra one.
    found.closeLength = rule.closeBefore + 1;
    found.style = inlineStyle(rule.attribute);
    return found;
  }
  if (typed == QLatin1Char(')')) {
    static const QRegularExpression link(QStringLiteral("\\[(?<text>[^\\]]+)\\]\\((?<href>[^)\\s]+)$"));
    const QRegularExpressionMatch match = link.match(before);
    if (!match.hasMatch()) return std::nullopt;
    // An address that normalizeUrl() rejects gives no match, so the brackets stay as text.
    const std::optional<QString> href = normalizeUrl(match.captured(QStringLiteral("href")));
    if (!href) return std::nullopt;
    InlineMatch found;
    found.start = static_cast<int>(match.capturedStart());
    found.openLength = 1;
    // Counts the href plus "](" and ")": in "[a](xyz)" these are 6 of 8 characters, which leaves
    // "a" behind the opening bracket. The length is that of the typed href, since the normalized
    // one may differ from the text in the document.
    found.closeLength = static_cast<int>(match.capturedLength(QStringLiteral("href"))) + 3;
    found.style.setAnchor(true);
    found.style.setAnchorHref(*href);
    return found;
  }
  return std::nullopt;
}

// Inserts the typed character as a step of its own (so undo brings the typed text back).
void typeCharacter(QTextCursor& cursor, QChar typed) {
  // Has to run before the caller opens its EditStep; inside the step, one undo would take back the
  // character along with the conversion.
  cursor.insertText(QString(typed));
}

// The block a Markdown marker at the start of a paragraph stands for, made by the node builders so that its data
// keys come in their stored order.
std::optional<Block> blockMarker(const QString& marker) {
  if (marker == QLatin1String("*") || marker == QLatin1String("-")) return bulletedNode();
  if (marker == QLatin1String("\"") || marker == QStringLiteral("\u201C")) return quoteNode();
  if (marker == QLatin1String("[]") || marker == QLatin1String("-[]")) return todoNode(false);
  if (marker == QLatin1String("[x]") || marker == QLatin1String("-[x]")) return todoNode(true);
  static const QRegularExpression heading(QStringLiteral("^#{1,6}$"));
  // The number of "#" is the level, and the pattern keeps it from 1 to 6.
  if (heading.match(marker).hasMatch()) return headingNode(static_cast<int>(marker.size()));
  // Nine digits at most, so the conversion cannot overflow; "12." gives a numbered item with 12.
  static const QRegularExpression number(QStringLiteral("^(\\d{1,9})\\.$"));
  if (const QRegularExpressionMatch match = number.match(marker); match.hasMatch()) {
    return numberedNode(match.captured(1).toLongLong());
  }
  return std::nullopt;
}

bool isPlainParagraph(const QTextCursor& cursor) {
  const QTextBlock block = cursor.block();
  return !cursor.hasSelection() && tableOf(block) == nullptr && !isAtomicBlock(block) &&
         blockType(block) == QLatin1String("paragraph");
}

} // namespace

// changeDepth() asks this about the sibling a block would go under, and listEnterShortcut() uses
// it to tell list items from headings and quotes.
bool allowsChildren(const QString& type) {
  return type == QLatin1String("bulleted_list") || type == QLatin1String("todo_list") ||
         type == QLatin1String("numbered_list");
}

bool listEnterShortcut(QTextCursor& cursor) {
  const QTextBlock block = cursor.block();
  if (cursor.hasSelection() || tableOf(block) != nullptr || isAtomicBlock(block)) return false;
  const QString type = blockType(block);
  const bool list = allowsChildren(type);
  if (!list && type != QLatin1String("heading") && type != QLatin1String("quote")) return false;
  EditStep step(cursor);
  // Enter on an empty item goes out one level, taking its nested blocks along, and at depth 0
  // turns it into a paragraph: an item at depth 2 needs three presses. An empty quote turns at
  // once, while an empty heading goes on to the split below.
  if (isTextEmpty(block) && type != QLatin1String("heading")) {
    if (list && depthOf(block) > 0) {
      shiftDepth(block, lastOfSubtree(block), -1);
    } else {
      turnIntoParagraph(block);
    }
    cursor.setPosition(block.position());
    return true;
  }
  // Taken before the split, because afterwards the cursor stands in the second block.
  const bool atStart = cursor.positionInBlock() == 0 && !isTextEmpty(block);
  const DocJson data = blockInfo(block).data;
  // Both halves start with the same block format and therefore the same depth; the branches below
  // correct type and data.
  cursor.insertBlock(block.blockFormat(), cursor.charFormat());
  const QTextBlock second = cursor.block();
  const QTextBlock first = second.previous();
  const bool heading = type == QLatin1String("heading");
  if (atStart) {
    // The empty part stays above; the text keeps its block's data (a checked item stays checked).
    if (heading) {
      setTextBlockType(first, "paragraph", DocJson::object());
    } else if (type != QLatin1String("numbered_list")) {
      setTextBlockType(first, type.toStdString(), continuedData(type));
    }
    // The upper half still has the original data with any start number, so the number is taken off
    // the text, which now comes second.
    if (type == QLatin1String("numbered_list"))
      setTextBlockType(second, type.toStdString(), withoutKey(data, "number"));
  } else if (heading) {
    setTextBlockType(second, "paragraph", DocJson::object());
  } else {
    setTextBlockType(second, type.toStdString(), continuedData(type));
  }
  cursor.setPosition(second.position());
  return true;
}

bool splitBlockShortcut(QTextCursor& cursor) {
  const QTextBlock block = cursor.block();
  if (QTextTable* table = tableOf(block)) {
    const QTextTableCell cell = table->cellAt(cursor);
    // In a table Enter only moves the caret: to the same column one row down, or from the last row
    // to the block behind the table. Nothing changes, so no step is opened.
    if (cell.row() + 1 < table->rows()) {
      cursor.setPosition(table->cellAt(cell.row() + 1, cell.column()).lastCursorPosition().position());
    } else {
      cursor.setPosition(table->lastPosition() + 1);
    }
    return true;
  }
  if (isAtomicBlock(block)) {
    // An atomic block is not split but gets a paragraph behind it. The selection goes first, as
    // insertAfterSelection() refuses a cursor that has one.
    cursor.clearSelection();
    return insertAfterSelection(cursor, paragraphNode());
  }
  EditStep step(cursor);
  if (cursor.hasSelection()) cursor.removeSelectedText();
  // The block is asked for again, since removing a selection may have left the cursor in another
  // one than `block`.
  cursor.insertBlock(cursor.block().blockFormat(), cursor.charFormat());
  return true;
}

bool backspaceShortcut(QTextCursor& cursor) {
  if (cursor.hasSelection()) return false;
  const QTextBlock block = cursor.block();
  const int offset = cursor.positionInBlock();
  if (isAtomicBlock(block)) {
    // In front of an atomic block Backspace only steps to the end of the block before, one
    // position back. From behind, it removes the block.
    if (offset == 0) {
      if (block.previous().isValid()) cursor.setPosition(block.position() - 1);
      return true;
    }
    EditStep step(cursor);
    removeBlock(cursor, block);
    return true;
  }
  // At the start of a block in a cell the key is used up without a change, so cells are not
  // joined.
  if (tableOf(block) != nullptr) return offset == 0;
  if (offset != 0) return false;
  // At the start of a text block each press takes off one thing: first the type, then one level of
  // depth at a time, and only a plain top-level paragraph deals with the block before it.
  const QString type = blockType(block);
  if (type != QLatin1String("paragraph")) {
    // A code block's line breaks cannot live in a paragraph, so only an empty one turns back.
    if (type == QLatin1String("code") && !isTextEmpty(block)) return true;
    EditStep step(cursor);
    turnIntoParagraph(block);
    return true;
  }
  if (depthOf(block) > 0) {
    EditStep step(cursor);
    shiftDepth(block, lastOfSubtree(block), -1);
    return true;
  }
  const QTextBlock prev = block.previous();
  if (!prev.isValid()) return true;
  if (isAtomicBlock(prev)) {
    EditStep step(cursor);
    // An empty text block goes itself; otherwise the atomic block before it goes and the text
    // stays.
    if (isTextEmpty(block)) {
      removeBlock(cursor, block);
    } else {
      removeBlock(cursor, prev);
      cursor.setPosition(block.position());
    }
    return true;
  }
  if (QTextTable* table = tableOf(prev)) {
    if (isTextEmpty(block) && block.next().isValid()) {
      EditStep step(cursor);
      removeBlock(cursor, block);
    }
    cursor.setPosition(table->lastCursorPosition().position());
    return true;
  }
  if (blockType(prev) == QLatin1String("code") && block.text().contains(QChar(kLineSeparator))) return true;
  return false;
}

bool deleteShortcut(QTextCursor& cursor) {
  if (cursor.hasSelection()) return false;
  const QTextBlock block = cursor.block();
  if (isAtomicBlock(block)) {
    // Behind an atomic block that ends the document there is nothing to delete; in other caret
    // places on it Delete removes the block itself.
    if (cursor.positionInBlock() == 1 && !block.next().isValid()) return true;
    EditStep step(cursor);
    removeBlock(cursor, block);
    return true;
  }
  // length() counts the block separator, so the end of the text is one less.
  const bool atEnd = cursor.positionInBlock() == block.length() - 1;
  if (!atEnd) return false;
  if (tableOf(block) != nullptr) return true;
  const QTextBlock next = block.next();
  if (!next.isValid()) return true;
  if (isAtomicBlock(next)) {
    EditStep step(cursor);
    // removeBlock() moves the cursor it is given. The caret lies before the removed range, so its
    // old position still holds and is put back.
    const int keep = cursor.position();
    removeBlock(cursor, next);
    cursor.setPosition(keep);
    return true;
  }
  if (tableOf(next) != nullptr) return true;
  // Joining would bring the code's line separators into a block of another type, so the key is
  // used up. Code without line breaks, or code behind code, is under no rule here.
  return blockType(next) == QLatin1String("code") && blockType(block) != QLatin1String("code") &&
         next.text().contains(QChar(kLineSeparator));
}

void leaveAtomicBlock(QTextCursor& cursor) {
  cursor.clearSelection();
  insertAfterSelection(cursor, paragraphNode());
}

bool changeDepth(QTextCursor& cursor, int delta) {
  QTextDocument* document = cursor.document();
  QTextBlock first = document->findBlock(cursor.selectionStart());
  const QTextBlock lastSelected = document->findBlock(cursor.selectionEnd());
  // Fillers store no depth, so the first block that has one decides.
  while (first.isValid() && isFiller(first) && first != lastSelected)
    first = first.next();
  if (!first.isValid() || tableOf(first) != nullptr) return false;
  const int depth = depthOf(first);
  if (delta > 0) {
    // A block can only go under a list item that precedes it at its own depth, so depth grows one
    // level at a time: once a paragraph sits at 1 as the first child of an item at 0, a further
    // indent finds no sibling and is refused.
    const std::optional<QString> sibling = previousSiblingType(first);
    if (!sibling || !allowsChildren(*sibling)) return false;
  } else if (depth == 0) {
    return false;
  }
  EditStep step(cursor);
  // The nested blocks of the last selected one move too, so they stay below it. When the selection
  // ends in a table, only the first block and its run move. A positive `delta` counts as 1 and any
  // other as -1.
  shiftDepth(first, lastOfSubtree(tableOf(lastSelected) != nullptr ? first : lastSelected), delta > 0 ? 1 : -1);
  return true;
}

bool toggleTodo(QTextCursor& cursor, const QTextBlock& block, bool withNested) {
  if (blockType(block) != QLatin1String("todo_list") || isAtomicBlock(block)) return false;
  DocJson data = blockInfo(block).data;
  const auto checked = data.find("checked");
  // A missing or non-boolean "checked" counts as unchecked, so the first toggle checks the item.
  const bool value = !(checked != data.end() && checked->is_boolean() && checked->get<bool>());
  EditStep step(cursor);
  data["checked"] = value;
  setTextBlockType(block, "todo_list", data);
  if (!withNested) return true;
  const QTextBlock last = lastOfSubtree(block);
  for (QTextBlock nested = block.next(); nested.isValid(); nested = nested.next()) {
    if (blockType(nested) == QLatin1String("todo_list") && tableOf(nested) == nullptr && !isAtomicBlock(nested)) {
      DocJson nestedData = blockInfo(nested).data;
      // Set to the same value, not flipped one by one, so mixed items come out alike.
      nestedData["checked"] = value;
      setTextBlockType(nested, "todo_list", nestedData);
    }
    if (nested == last) break;
  }
  return true;
}

bool markdownBlockShortcut(QTextCursor& cursor, QChar typed) {
  if (!isPlainParagraph(cursor)) return false;
  const QTextBlock block = cursor.block();
  const int offset = cursor.positionInBlock();
  const QString before = block.text().left(offset);
  if (typed == QLatin1Char(' ')) {
    const std::optional<Block> marker = blockMarker(before);
    if (!marker) return false;
    typeCharacter(cursor, typed);
    EditStep step(cursor);
    cursor.setPosition(block.position());
    // One more than `offset` takes in the space just typed: for "##" and a space that is 3
    // characters.
    cursor.setPosition(block.position() + offset + 1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    setTextBlockType(block, marker->type, withCarried(block, marker->data));
    cursor.setPosition(block.position());
    return true;
  }
  const bool rule = typed == QLatin1Char('-') || typed == QLatin1Char('*') || typed == QLatin1Char('_');
  // The paragraph must hold just the first two of three equal characters, with the caret behind
  // them; "a--" does not count.
  if (!rule || block.text() != QString(2, typed) || offset != 2) return false;
  typeCharacter(cursor, typed);
  EditStep step(cursor);
  cursor.movePosition(QTextCursor::StartOfBlock);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  // The paragraph was emptied first so that insertBlockNode() moves it behind the divider for the
  // caret instead of adding another one.
  insertBlockNode(cursor, dividerNode());
  return true;
}

namespace {

// The range of a typed address that ends at `end`, when it may become a link: text of a text block other than code,
// not linked and not inline code yet.
std::optional<std::pair<QTextCursor, QString>> linkableAddress(const QTextDocument& document, int end) {
  const QTextBlock block = document.findBlock(end);
  if (!block.isValid() || isAtomicBlock(block) || blockType(block) == QLatin1String("code")) return std::nullopt;
  const std::optional<TypedAddress> address = typedAddressAtEnd(block.text().left(end - block.position()));
  if (!address) return std::nullopt;
  QTextCursor range(block);
  range.setPosition(block.position() + static_cast<int>(address->start));
  // charFormat() describes the character before the position, so the probes run from one past the
  // start up to `end`. A single linked or inline-code character rules out the whole address.
  for (int at = range.position() + 1; at <= end; ++at) {
    QTextCursor probe(block);
    probe.setPosition(at);
    const QTextCharFormat format = probe.charFormat();
    if (format.isAnchor() || format.boolProperty(blockprop::kInlineCode)) return std::nullopt;
  }
  range.setPosition(block.position() + static_cast<int>(address->start + address->length), QTextCursor::KeepAnchor);
  return std::make_pair(range, address->href);
}

// Works on its own copy of the cursor, so the caret stays put. Merging sets only the link
// properties and leaves others, such as bold, in place.
void linkRange(QTextCursor range, const QString& href) {
  QTextCharFormat link;
  link.setAnchor(true);
  link.setAnchorHref(href);
  EditStep step(range);
  range.mergeCharFormat(link);
}

} // namespace

bool autoLinkShortcut(QTextCursor& cursor, QChar typed) {
  if (cursor.hasSelection() || cursor.document() == nullptr) return false;
  const int end = cursor.position();
  // Checked before typing, so that without an address nothing is inserted and the caller gets a
  // plain false.
  if (!linkableAddress(*cursor.document(), end)) return false;
  // The character goes in behind the address, so `end` still marks the same place. The link is a
  // later step, and one undo removes it but keeps the character.
  typeCharacter(cursor, typed);
  return linkTypedAddress(cursor, end);
}

// `end` is a position in the document, not an offset in the block. The cursor only supplies the
// document and is not moved.
bool linkTypedAddress(const QTextCursor& cursor, int end) {
  if (cursor.document() == nullptr) return false;
  const auto address = linkableAddress(*cursor.document(), end);
  if (!address) return false;
  linkRange(address->first, address->second);
  return true;
}

bool inlineMarkdownShortcut(QTextCursor& cursor, QChar typed) {
  const QTextBlock block = cursor.block();
  // Table cells are not excluded: inline styles work there, unlike block markers.
  if (cursor.hasSelection() || isAtomicBlock(block) || blockType(block) == QLatin1String("code")) return false;
  const int offset = cursor.positionInBlock();
  const QString before = block.text().left(offset);
  const int base = block.position();
  if (typed == QLatin1Char('-') || typed == QLatin1Char('>')) {
    const QChar previous = typed == QLatin1Char('-') ? QLatin1Char('-') : QLatin1Char('=');
    // "--" at the very start of a paragraph stays, so that a third "-" can still make a divider.
    if (!before.endsWith(previous) || (typed == QLatin1Char('-') && before == QLatin1String("-"))) return false;
    typeCharacter(cursor, typed);
    EditStep step(cursor);
    // The range covers the earlier character and the typed one: with "a-" and a typed "-", offset
    // 2 gives 1 to 3, and the dash replaces both.
    cursor.setPosition(base + offset - 1);
    cursor.setPosition(base + offset + 1, QTextCursor::KeepAnchor);
    cursor.insertText(typed == QLatin1Char('-') ? QStringLiteral("\u2014") : QStringLiteral("\u21D2"));
    return true;
  }
  const std::optional<InlineMatch> match = matchInline(before, typed);
  if (!match) return false;
  QTextCursor probe(block);
  // One past the start reads the format of the opening marker's first character, the one in use
  // before the new style. It goes back on the caret at the end, so that further typing is not
  // styled.
  probe.setPosition(base + match->start + 1);
  const QTextCharFormat plain = probe.charFormat();
  typeCharacter(cursor, typed);
  EditStep step(cursor);
  const int end = offset + 1;
  // For "**ab*" and a typed "*", `end` is 6 and the content ends at 4; with start 0 and an opening
  // marker of 2, its length is 2.
  const int contentEnd = end - match->closeLength;
  // The closing marker goes first because it lies further back; removing the opening one first
  // would shift its offsets.
  cursor.setPosition(base + contentEnd);
  cursor.setPosition(base + end, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  cursor.setPosition(base + match->start);
  cursor.setPosition(base + match->start + match->openLength, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  const int contentLength = contentEnd - match->start - match->openLength;
  cursor.setPosition(base + match->start);
  cursor.setPosition(base + match->start + contentLength, QTextCursor::KeepAnchor);
  cursor.mergeCharFormat(match->style);
  // The caret stays behind the content. Without a selection, setCharFormat() affects only what is
  // typed next, not the styled text.
  cursor.clearSelection();
  cursor.setCharFormat(plain);
  return true;
}

} // namespace velmo
