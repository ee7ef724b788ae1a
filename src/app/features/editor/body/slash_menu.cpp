/*
 * Supplies the list of blocks that can be inserted, the filter over it, the test for where the
 * menu may open, and the popup that draws it. Each item carries an action that takes a text
 * cursor; most build a block and insert it, while picture and file call back with an InsertKind.
 * filterSlashItems() yields positions in the full list, whereas the popup counts within the
 * entries last given to setEntries(). The popup runs no action itself and only emits the position
 * that was pressed.
 */
#include "features/editor/body/slash_menu.h"

#include "core/document/block_nodes.h"
#include "core/document/block_type.h"
#include "core/l10n/l10n.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/kit_paint.h"
#include "features/editor/editing/block_commands.h"
#include "features/editor/editing/block_editing.h"
#include "features/editor/qtext/block_format.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>

namespace velmo {
namespace {

constexpr int kRowHeight = 38;
constexpr int kPadding = 6;
constexpr int kWidth = 248;
// More entries than this scroll with the selection; the popup is then at its tallest, 8 * 38 + 2 *
// 6 = 316.
constexpr int kMaxRows = 8;
constexpr int kRadius = 14;

// The block is made when the item is picked, not when the list is built, so each use inserts a new
// one.
std::function<void(QTextCursor&)> insertAfter(Block (*make)()) {
  return [make](QTextCursor& cursor) { insertAfterSelection(cursor, make()); };
}

std::function<void(QTextCursor&)> insertHeading(int level) {
  return [level](QTextCursor& cursor) { insertAfterSelection(cursor, headingNode(level)); };
}

// A whole block followed by an empty paragraph; a block that holds text (a code block) takes the caret, so what is
// typed next lands in it.
std::function<void(QTextCursor&)> insertWhole(Block (*make)()) {
  return [make](QTextCursor& cursor) {
    const QTextBlock inserted = insertBlockNode(cursor, make());
    // The caret moves only if a block was really inserted; otherwise the cursor stays as
    // insertBlockNode() left it.
    if (inserted.isValid()) cursor.setPosition(inserted.position());
  };
}

// insertAfter() takes a pointer to a function without parameters, so the `false` has to be bound
// in a function of its own.
Block uncheckedTodo() {
  return todoNode(false);
}

Block emptyNumbered() {
  return numberedNode();
}

// Text blocks other than code: the slash menu opens only in these and inside nothing else.
bool slashType(std::optional<BlockType> type) {
  return type && holdsText(*type) && *type != BlockType::code;
}

} // namespace

// Looked up on each call. The popup keeps the result, so its labels change only with the next
// setEntries().
QString SlashItem::label() const {
  return velmo::tr(ru, en);
}

std::vector<SlashItem> buildSlashItems(std::function<void(InsertKind)> onInsert) {
  // These actions leave the cursor alone and only report the kind. With an empty callback, picking
  // the item does nothing.
  const auto pick = [onInsert](InsertKind kind) {
    return [onInsert, kind](QTextCursor&) {
      if (onInsert) onInsert(kind);
    };
  };
  return {
      {QStringLiteral("Текст"),
       QStringLiteral("Text"),
       {QStringLiteral("text"), QStringLiteral("paragraph"), QStringLiteral("текст"), QStringLiteral("абзац")},
       icons::kNote,
       insertAfter(paragraphNode)},
      {QStringLiteral("Заголовок 1"),
       QStringLiteral("Heading 1"),
       {QStringLiteral("h1"), QStringLiteral("heading"), QStringLiteral("заголовок")},
       Icon::named(u"looks_one"),
       insertHeading(1)},
      {QStringLiteral("Заголовок 2"),
       QStringLiteral("Heading 2"),
       {QStringLiteral("h2"), QStringLiteral("heading"), QStringLiteral("заголовок")},
       Icon::named(u"looks_two"),
       insertHeading(2)},
      {QStringLiteral("Заголовок 3"),
       QStringLiteral("Heading 3"),
       {QStringLiteral("h3"), QStringLiteral("heading"), QStringLiteral("заголовок")},
       Icon::named(u"looks_3"),
       insertHeading(3)},
      {QStringLiteral("Маркированный список"),
       QStringLiteral("Bulleted list"),
       {QStringLiteral("bullet"), QStringLiteral("list"), QStringLiteral("список"), QStringLiteral("маркер")},
       Icon::named(u"format_list_bulleted"),
       insertAfter(bulletedNode)},
      {QStringLiteral("Нумерованный список"),
       QStringLiteral("Numbered list"),
       {QStringLiteral("number"), QStringLiteral("list"), QStringLiteral("список"), QStringLiteral("номер")},
       Icon::named(u"format_list_numbered"),
       insertAfter(emptyNumbered)},
      {QStringLiteral("Чек-лист"),
       QStringLiteral("To-do list"),
       {QStringLiteral("todo"), QStringLiteral("checkbox"), QStringLiteral("task"), QStringLiteral("чек"),
        QStringLiteral("задача")},
       Icon::named(u"check_box"),
       insertAfter(uncheckedTodo)},
      {QStringLiteral("Цитата"),
       QStringLiteral("Quote"),
       {QStringLiteral("quote"), QStringLiteral("цитата")},
       Icon::named(u"format_quote"),
       insertAfter(quoteNode)},
      {QStringLiteral("Блок кода"),
       QStringLiteral("Code block"),
       {QStringLiteral("code"), QStringLiteral("код")},
       Icon::named(u"code"),
       insertWhole(codeBlockNode)},
      {QStringLiteral("Разделитель"),
       QStringLiteral("Divider"),
       {QStringLiteral("divider"), QStringLiteral("line"), QStringLiteral("разделитель"), QStringLiteral("линия")},
       Icon::named(u"horizontal_rule"),
       insertWhole(dividerNode)},
      {QStringLiteral("Таблица"),
       QStringLiteral("Table"),
       {QStringLiteral("table"), QStringLiteral("таблица")},
       Icon::named(u"table_chart"),
       insertWhole(tableNode)},
      {QStringLiteral("Картинка"),
       QStringLiteral("Image"),
       {QStringLiteral("image"), QStringLiteral("picture"), QStringLiteral("картинка"), QStringLiteral("фото")},
       icons::kImage,
       pick(InsertKind::image)},
      {QStringLiteral("Файл"),
       QStringLiteral("File"),
       {QStringLiteral("file"), QStringLiteral("attachment"), QStringLiteral("файл"), QStringLiteral("вложение")},
       icons::kAttachFile,
       pick(InsertKind::file)},
  };
}

// An item matches when one of its keywords begins with the filter, in any letter case; labels are
// not searched. On the list above "li" gives 4, 5 and 9, through "list" and "line". A filter that
// is empty or only spaces gives every item, and the order of the list is kept.
std::vector<int> filterSlashItems(const std::vector<SlashItem>& items, const QString& filter) {
  const QString needle = filter.trimmed();
  std::vector<int> matching;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const auto& keywords = items[static_cast<std::size_t>(i)].keywords;
    const bool match = needle.isEmpty() || std::any_of(keywords.begin(), keywords.end(), [&](const QString& word) {
                         return word.startsWith(needle, Qt::CaseInsensitive);
                       });
    if (match) matching.push_back(i);
  }
  return matching;
}

bool slashMenuAllowed(const QTextCursor& cursor) {
  const QTextBlock block = cursor.block();
  // The caret's own block must be slash-capable text outside a table.
  if (tableOf(block) != nullptr || isAtomicBlock(block) || !slashType(blockType(block))) return false;
  // A block without this property reads as depth 0, which ends the search for parents at once.
  int depth = block.blockFormat().intProperty(blockprop::kDepth);
  // Finds the parents by walking backwards: the nearest earlier block of smaller depth is the
  // parent, then the search goes on from its depth. From depth 2, with earlier blocks of depth 1,
  // 1 and 0 going back, the first and the third are parents and the second is only a sibling. One
  // unsuitable parent forbids the menu.
  for (QTextBlock prev = block.previous(); prev.isValid() && depth > 0; prev = prev.previous()) {
    // Text in table cells is no parent of a block outside the table.
    if (tableOf(prev) != nullptr) continue;
    const int prevDepth = prev.blockFormat().intProperty(blockprop::kDepth);
    if (prevDepth >= depth || isFillerBlock(prev)) continue;
    if (isAtomicBlock(prev) || !slashType(blockType(prev))) return false;
    depth = prevDepth;
  }
  return true;
}

// Starts hidden and never takes the focus, so typing can go on in the editor to narrow the list.
// Mouse tracking makes moves arrive without a pressed button, which the hover selection needs.
SlashMenuPopup::SlashMenuPopup(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("slash-menu"));
  setAttribute(Qt::WA_TranslucentBackground);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  hide();
}

// Keeps the pointers, not copies, so the items must outlive their stay in the popup. labels_ is
// rebuilt along with entries_, and both share one index. The selection returns to the first entry,
// or to -1 when there is none.
void SlashMenuPopup::setEntries(const std::vector<const SlashItem*>& entries) {
  entries_ = entries;
  labels_.clear();
  for (const SlashItem* item : entries_)
    labels_.append(item->label());
  selected_ = entries_.empty() ? -1 : 0;
  resize(sizeHint());
  update();
}

QString SlashMenuPopup::labelAt(int row) const {
  return row >= 0 && row < labels_.size() ? labels_.at(row) : QString();
}

void SlashMenuPopup::moveSelection(int step) {
  if (entries_.empty()) return;
  const int n = count();
  // The remainder of a negative number is negative in C++, hence the added n. With 5 entries, one
  // step up from 0 gives (-1 + 5) % 5 = 4, so the selection wraps round.
  selected_ = ((selected_ + step) % n + n) % n;
  update();
}

QSize SlashMenuPopup::sizeHint() const {
  // An empty list still gets one row, for the "No matches" text. That makes 38 + 12 = 50 pixels,
  // and three entries make 126.
  const int rows = std::max(1, std::min(count(), kMaxRows));
  return {kWidth, rows * kRowHeight + 2 * kPadding};
}

// Gives the row on screen, not the entry; callers add the first visible entry. The check against
// kPadding is needed because division rounds towards zero: y = 3 would otherwise count as row 0.
// Points below the last row give -1, as does any point when the list is empty.
int SlashMenuPopup::rowAt(const QPoint& point) const {
  const int row = (point.y() - kPadding) / kRowHeight;
  return point.y() >= kPadding && row < std::min(count(), kMaxRows) ? row : -1;
}

void SlashMenuPopup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half pixel inset lets the one pixel outline fall on whole pixels inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(colors::argb(colors::kOutline), 1));
  painter.setBrush(colors::argb(colors::kPopup));
  painter.drawRoundedRect(box, kRadius, kRadius);
  if (entries_.empty()) {
    painter.setFont(VelmoFonts::inter(14));
    painter.setPen(colors::argb(colors::kTextSecondary));
    painter.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     velmo::tr(QStringLiteral("Ничего не найдено"), QStringLiteral("No matches")));
    return;
  }
  // Keep the selected row in view when there are more rows than fit.
  const int first = std::clamp(selected_ - kMaxRows + 1, 0, std::max(0, count() - kMaxRows));
  // With 13 entries and entry 9 selected, `first` is 9 - 8 + 1 = 2, so entries 2 to 9 are drawn
  // and the selected one is last. Up to entry 7 the list stays at the top.
  for (int row = 0; row < std::min(count() - first, kMaxRows); ++row) {
    const int index = first + row;
    const QRectF line(kPadding, kPadding + row * kRowHeight, width() - 2 * kPadding, kRowHeight);
    const bool current = index == selected_;
    if (current) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(colors::withOpacity(colors::kWine, 0.30));
      painter.drawRoundedRect(line, 9, 9);
    }
    const QColor ink = current ? colors::argb(colors::kText) : colors::argb(colors::kTextSecondary);
    kit::drawIcon(painter, entries_[static_cast<std::size_t>(index)]->icon,
                  QRectF(line.left() + 8, line.top(), 22, line.height()), current ? colors::argb(colors::kRose) : ink,
                  18);
    painter.setFont(VelmoFonts::inter(14, current ? QFont::Medium : QFont::Normal));
    painter.setPen(current ? colors::argb(colors::kText) : colors::argb(colors::kText));
    painter.drawText(line.adjusted(40, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, labels_.at(index));
  }
}

void SlashMenuPopup::mouseMoveEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint());
  // Must stay the same formula as in paintEvent(), or the row under the pointer would stand for
  // another entry than the one drawn there.
  const int first = std::clamp(selected_ - kMaxRows + 1, 0, std::max(0, count() - kMaxRows));
  if (row >= 0 && first + row != selected_) {
    selected_ = first + row;
    update();
  }
}

// Chooses on press, without waiting for the release. The emitted number is a position in the
// current entries, so a filtered list has to be mapped back by the receiver.
void SlashMenuPopup::mousePressEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint());
  const int first = std::clamp(selected_ - kMaxRows + 1, 0, std::max(0, count() - kMaxRows));
  if (row >= 0) emit chosen(first + row);
}

} // namespace velmo
