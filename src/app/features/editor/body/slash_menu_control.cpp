/*
 * Turns a typed "/" and the text after it into a live filter, using the document itself as the
 * input field. The state kept between calls is the position of the slash, with -1 meaning closed,
 * and the indexes of the matching items. open() types the slash and records where it is; refresh()
 * then has to run to fill, place and show the popup. A key press and the popup's own signal both
 * end in choose(), which removes the typed text and runs the item's action.
 */
#include "features/editor/body/slash_menu_control.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>

namespace velmo {
namespace {

bool sameBlock(const QTextCursor& cursor, int position) {
  return cursor.document()->findBlock(position) == cursor.block();
}

} // namespace

SlashMenuControl::SlashMenuControl(QTextEdit& editor, std::function<void(InsertKind)> onInsert)
    : QObject(&editor), editor_(editor), items_(buildSlashItems(std::move(onInsert))),
      popup_(new SlashMenuPopup(&editor)) {
  connect(popup_, &SlashMenuPopup::chosen, this, &SlashMenuControl::choose);
}

bool SlashMenuControl::open(QTextCursor& cursor) {
  if (cursor.hasSelection() || !slashMenuAllowed(cursor)) return false;
  cursor.insertText(QStringLiteral("/"));
  // insertText() leaves the caret behind the slash, so the slash itself is one position back.
  slashPosition_ = cursor.position() - 1;
  return true;
}

void SlashMenuControl::refresh() {
  if (slashPosition_ < 0) return;
  const QTextCursor cursor = editor_.textCursor();
  // The caret has to stay behind the slash in the same block: with the slash at 10, position 11 is
  // an empty filter and position 10 closes the menu. The character is checked too, because
  // deleting the slash can leave other text at that position.
  const bool valid = !cursor.hasSelection() && cursor.position() > slashPosition_ &&
                     sameBlock(cursor, slashPosition_) &&
                     editor_.document()->characterAt(slashPosition_) == QLatin1Char('/');
  if (!valid) {
    close();
    return;
  }
  QTextCursor range(editor_.document());
  range.setPosition(slashPosition_ + 1);
  range.setPosition(cursor.position(), QTextCursor::KeepAnchor);
  const QString filter = range.selectedText();
  entries_ = filterSlashItems(items_, filter);
  // A filter without matches keeps the menu open, so deleting a letter can bring items back; only
  // a space at its end gives up.
  if (entries_.empty() && filter.endsWith(QLatin1Char(' '))) {
    close();
    return;
  }
  std::vector<const SlashItem*> entries;
  for (const int index : entries_)
    entries.push_back(&items_[static_cast<std::size_t>(index)]);
  const int keep = popup_->isVisible() ? popup_->selected() : 0;
  popup_->setEntries(entries);
  if (keep > 0 && keep < popup_->count()) popup_->moveSelection(keep);
  QRect caret = editor_.cursorRect(cursor);
  // cursorRect() is in viewport coordinates, while the popup is a child of the editor.
  caret.translate(editor_.viewport()->pos());
  QPoint at(caret.left() - 8, caret.bottom() + 6);
  // The popup flips above the caret only if it fits there. With an editor 400 high, a popup 200
  // high and a caret from 300 to 319, 325 + 200 is too low, so it goes to 300 - 200 - 6 = 94.
  if (at.y() + popup_->height() > editor_.height() && caret.top() - popup_->height() - 6 >= 0) {
    at.setY(caret.top() - popup_->height() - 6);
  }
  // The inner max() keeps the upper bound from going below 0 when the popup is wider than the
  // editor; std::clamp needs ordered bounds.
  at.setX(std::clamp(at.x(), 0, std::max(0, editor_.width() - popup_->width())));
  popup_->move(at);
  popup_->show();
  popup_->raise();
}

void SlashMenuControl::close() {
  slashPosition_ = -1;
  entries_.clear();
  popup_->hide();
}

bool SlashMenuControl::handleKey(const QKeyEvent& event) {
  switch (event.key()) {
  case Qt::Key_Up:
    popup_->moveSelection(-1);
    return true;
  case Qt::Key_Down:
    popup_->moveSelection(1);
    return true;
  case Qt::Key_Escape:
    close();
    return true;
  case Qt::Key_Tab:
    // Ctrl+Tab leaves the note text; only a plain Tab picks the entry.
    if (event.modifiers() != Qt::NoModifier) return false;
    [[fallthrough]];
  case Qt::Key_Return:
  case Qt::Key_Enter:
    // With nothing to pick, the key is handed back to the editor after closing.
    if (popup_->count() == 0) {
      close();
      return false;
    }
    choose(popup_->selected());
    return true;
  default:
    return false;
  }
}

void SlashMenuControl::choose(int row) {
  if (slashPosition_ < 0 || row < 0 || row >= static_cast<int>(entries_.size())) return;
  const SlashItem& item = items_[static_cast<std::size_t>(entries_[static_cast<std::size_t>(row)])];
  QTextCursor cursor = editor_.textCursor();
  const int end = cursor.position();
  const int start = slashPosition_;
  // close() resets the slash position and the matches, so both are read before it. `item` stays
  // valid because it refers to items_, and a refresh() during the edit returns at once.
  close();
  cursor.beginEditBlock();
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  item.action(cursor);
  cursor.endEditBlock();
  editor_.setTextCursor(cursor);
  editor_.ensureCursorVisible();
  editor_.setFocus(Qt::OtherFocusReason);
}

} // namespace velmo
