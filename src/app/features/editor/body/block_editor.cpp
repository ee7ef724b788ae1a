/*
 * Turns key presses, mouse presses, pasted data and style changes into edits of one QTextDocument
 * and paints the decorations around its text. In an editable note a key goes to the open slash
 * menu, then the format keys, the editing keys and the character shortcuts; what none of them
 * takes goes to QTextEdit. Edit commands work on a copy of the caret, which setTextCursor() hands
 * back to the widget. The document's change signal records where the edit was and emits edited(),
 * so setContent() and applyFrameMargins() block that signal. The page size steers layout cost:
 * zero suspends layout, a width starts it again.
 */
#include "features/editor/body/block_editor.h"

#include "core/document/block_nodes.h"
#include "core/document/link_url.h"
#include "core/l10n/l10n.h"
#include "features/editor/body/block_decorations.h"
#include "features/editor/body/block_highlighter.h"
#include "features/editor/body/link_dialog.h"
#include "features/editor/body/table_controls.h"
#include "features/editor/editing/block_clipboard.h"
#include "features/editor/editing/block_commands.h"
#include "features/editor/editing/block_editing.h"
#include "features/editor/editing/inline_styles.h"
#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/stored_text_writer.h"
#include "features/editor/qtext/text_document_reader.h"
#include "features/editor/qtext/text_document_writer.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextTable>
#include <QTimer>
#include <QUrl>

namespace velmo {

BlockEditor::BlockEditor(QWidget* parent)
    : QTextEdit(parent), style_(buildEditorStyle(40)), highlighter_(nullptr),
      slash_(new SlashMenuControl(*this,
                                  [this](InsertKind kind) {
                                    // The handler is looked up when an item is chosen, because
                                    // setInsertHandler() can run only after construction.
                                    if (insertHandler_) insertHandler_(kind);
                                  })),
      fadeFrames_(new QTimer(this)), remainingLooks_(new QTimer(this)), storedText_(*document()) {
  setObjectName(QStringLiteral("note-body"));
  setAccessibleName(velmo::tr(QStringLiteral("Текст заметки"), QStringLiteral("Note text")));
  setFrameShape(QFrame::NoFrame);
  // The application style sheet frames text edits and sets body text; the note body draws neither.
  setStyleSheet(QStringLiteral("QTextEdit, QTextEdit:focus { background: transparent; border: none; padding: 0;"
                               " font-family: \"Inter\"; font-size: 16px; }"));
  viewport()->setAutoFillBackground(false);
  setAcceptRichText(true);
  setTabChangesFocus(false);
  setCursorWidth(2);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without tracking, move events arrive only while a button is held, and the table buttons and
  // the hand cursor would not follow the pointer.
  viewport()->setMouseTracking(true);
  document()->setDocumentMargin(0);
  // The document becomes the highlighter's parent and deletes it. It has to exist before
  // setEditorStyle() below, which asks it whether the look changes.
  highlighter_ = new BlockHighlighter(style_, document());
  shortcuts_ = buildCharacterShortcuts([this](QTextCursor& cursor) { return slash_->open(cursor); });
  // A single shot with interval 0 fires once the event loop has handled what is already waiting,
  // so the first screen of a long note can be painted before the full pass.
  remainingLooks_->setSingleShot(true);
  remainingLooks_->setInterval(0);
  connect(remainingLooks_, &QTimer::timeout, this, &BlockEditor::lookRemainingBlocks);
  // 16 ms gives about 60 frames a second. The repaint also follows the advance that stops the
  // timer, so the boxes are drawn in their final look.
  fadeFrames_->setInterval(16);
  connect(fadeFrames_, &QTimer::timeout, this, [this] {
    if (!checkFades_.advance()) fadeFrames_->stop();
    viewport()->update();
  });
  // Typing, commands and undo all arrive here. The position is kept for takeKeyboard(), and the
  // idle conversion steps back while the user is changing text.
  connect(document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
    if (removed > 0 || added > 0) {
      lastEditPosition_ = position;
      storedTextPreparation_.yieldToInput();
      emit edited();
    }
  });
  connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
    slash_->refresh();
    repaintCaretBlocks();
  });
  setEditorStyle(style_);
}

BlockEditor::~BlockEditor() = default;

// Applies colours, font, block look and page geometry in one go. The constructor calls it with
// style_ itself, so the assignment has to tolerate being given its own value.
void BlockEditor::setEditorStyle(const EditorStyle& style) {
  style_ = style;
  QPalette colours = palette();
  // Text colour comes from the block look; the widget's text colour is the caret's.
  colours.setColor(QPalette::Text, style_.caret);
  colours.setColor(QPalette::Highlight, style_.selection);
  colours.setColor(QPalette::HighlightedText, style_.text);
  colours.setColor(QPalette::Base, Qt::transparent);
  setPalette(colours);
  // Setting the default font can lay out the whole document again, so an unchanged font is not
  // set.
  if (document()->defaultFont() != style_.base) document()->setDefaultFont(style_.base);
  // Ask before setStyle(): that call stores the new style in the highlighter, after which the
  // comparison would find no difference and the layout would not be restarted.
  if (highlighter_->changesLook(style_)) restartLayout();
  highlighter_->setStyle(style_);
  applyPageGeometry();
}

// Order matters: suspend the layout, fill the document, set margins and looks, then give the page
// its size back. Setting the caret comes last because it needs the new text.
void BlockEditor::setContent(const NoteDocument& note) {
  // The highlighter also listens to the document's change signal, so while it is blocked nothing
  // is highlighted by itself; the looks are requested explicitly below.
  const QSignalBlocker quiet(document());
  slash_->close();
  checkFades_.clear();
  lastEditPosition_ = -1;
  // While the page has no size the layout leaves the document alone; filling, page margins and block looks then
  // cost no layout, and giving the page its size back lays out what is shown and the rest in the background.
  const QSizeF page = document()->pageSize();
  document()->setPageSize(QSizeF(0, 0));
  storedText_.clear();
  toTextDocument(note, *document());
  applyFrameMargins();
  // A long note shows its first screen before the rest has its look; that follows from the event loop.
  if (document()->blockCount() > kFirstLookBlocks) {
    highlighter_->rehighlightFirst(kFirstLookBlocks);
    remainingLooks_->start();
  } else {
    // A pass may still be pending from a long note shown before; this note gets its full look
    // right here and needs no second one.
    remainingLooks_->stop();
    highlighter_->rehighlight();
  }
  document()->setPageSize(page);
  QTextCursor start(document());
  setTextCursor(start);
  viewport()->update();
  // Preparation starts only after the document is filled, since it converts the blocks found
  // there.
  if (editable_) {
    storedTextPreparation_.start();
  } else {
    storedTextPreparation_.stop();
  }
}

NoteDocument BlockEditor::content() const {
  return fromTextDocument(*document());
}

StoredTextWriter::Result BlockEditor::storedText() {
  // Writing converts and keeps every block there is to keep.
  storedTextPreparation_.stop();
  return storedText_.write();
}

void BlockEditor::lookRemainingBlocks() {
  // Highlighting a block that is laid out lays out everything after it again; without a page size the layout
  // waits, and lays the note out once afterwards.
  const QSignalBlocker quiet(document());
  // Read the position before the page size is dropped: the new layout resets the scroll range, and
  // the old value would be lost with it.
  const int scroll = verticalScrollBar()->value();
  const QSizeF page = document()->pageSize();
  document()->setPageSize(QSizeF(0, 0));
  highlighter_->rehighlight();
  document()->setPageSize(page);
  if (scroll > 0) {
    // The layout starts again from the top; the place the reader was at must exist before going back to it.
    document()->documentLayout()->documentSize();
    verticalScrollBar()->setValue(scroll);
  }
}

void BlockEditor::restartLayout() {
  // Setting a page size tells the layout that the whole document changed, even when the size is
  // the same as before.
  document()->setPageSize(document()->pageSize());
}

// Reserves room inside the document for the header above the first block and for the footer below
// the last. Because these are root frame margins, both areas scroll with the text.
void BlockEditor::applyFrameMargins() {
  QTextFrameFormat frame = document()->rootFrame()->frameFormat();
  // Switching undo off empties the undo stack, so a call that changes no margin must return before
  // it gets there.
  if (frame.topMargin() == headerHeight_ && frame.bottomMargin() == kFooterHeight) return;
  const bool undo = document()->isUndoRedoEnabled();
  // The margin change is not an edit by the user: it must not emit edited() or move
  // lastEditPosition_.
  const QSignalBlocker quiet(document());
  // The margins are layout only; they must not become an undo step.
  document()->setUndoRedoEnabled(false);
  frame.setTopMargin(headerHeight_);
  frame.setBottomMargin(kFooterHeight);
  document()->rootFrame()->setFrameFormat(frame);
  // Restores the earlier state instead of switching undo on, so a document that had undo disabled
  // keeps it disabled.
  document()->setUndoRedoEnabled(undo);
}

void BlockEditor::setEditable(bool editable) {
  // A read-only note is never saved.
  if (editable && !editable_) storedTextPreparation_.start();
  if (!editable) storedTextPreparation_.stop();
  editable_ = editable;
  if (!editable) hoveredTable_ = nullptr;
  setReadOnly(!editable);
  // A read-only note can be selected and copied, but shows no caret that invites typing.
  setCursorWidth(editable ? 2 : 0);
  // setReadOnly() sets interaction flags of its own, so these have to come after it to take
  // effect.
  setTextInteractionFlags(editable ? Qt::TextEditorInteraction
                                   : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  if (!editable) slash_->close();
  viewport()->update();
}

void BlockEditor::setHeader(QWidget* header, int height) {
  header_ = header;
  // Has to run before applyFrameMargins(), whose new top margin shifts every block of the note.
  if (height != headerHeight_) restartLayout();
  headerHeight_ = height;
  if (header_ != nullptr) {
    // As a child of the viewport the header is clipped to the page and shares its coordinates.
    // setParent() hides a widget, hence the show() after it. The viewport now owns the header, and
    // the QPointer turns null if it is deleted.
    header_->setParent(viewport());
    header_->show();
  }
  applyFrameMargins();
  applyPageGeometry();
}

// The margins come first because the viewport's width, which the page has to match, results from
// them.
void BlockEditor::applyPageGeometry() {
  applyPageMargins();
  matchPageToViewport();
}

void BlockEditor::showEvent(QShowEvent* event) {
  QTextEdit::showEvent(event);
  // Catches up on the width that matchPageToViewport() skipped while the editor was hidden.
  matchPageToViewport();
}

void BlockEditor::matchPageToViewport() {
  // QTextEdit lays the document out to the viewport's width only when the editor itself is resized; new margins
  // change that width too. A hidden editor has no width of its own yet: laying a long note out to a guessed width
  // would cost a full layout of it, so that waits until the editor is shown.
  if (!isVisible()) return;
  const qreal width = viewport()->width();
  // An equal width is left alone, since setting it would start the layout again. The height of -1
  // means no page breaks: the note is one page of any length.
  if (lineWrapMode() == WidgetWidth && document()->pageSize().width() != width) {
    document()->setPageSize(QSizeF(width, -1));
  }
}

void BlockEditor::applyPageMargins() {
  // Centres the text column. With a width of 1000, a page margin of 40 and a maximum of 720, the
  // content is min(720, 920) = 720 and each side gets 140. With a width of 60 the content would be
  // -20; it counts as 0, and each side gets 30.
  const qreal content = std::min(style_.maxContentWidth, width() - 2 * style_.pageMargin);
  const int side = std::max(0, static_cast<int>((width() - std::max<qreal>(content, 0)) / 2));
  setViewportMargins(side, 0, side, 0);
  if (header_ != nullptr) {
    header_->setGeometry(0, -verticalScrollBar()->value(), viewport()->width(), headerHeight_);
  }
}

void BlockEditor::resizeEvent(QResizeEvent* event) {
  // Margins first: the base class then lays the document out once, to the viewport's new width.
  applyPageMargins();
  QTextEdit::resizeEvent(event);
}

void BlockEditor::scrollContentsBy(int dx, int dy) {
  QTextEdit::scrollContentsBy(dx, dy);
  // The header is a widget and not part of the document, so it is moved by hand. Its place comes
  // from the scroll value and not from dy, so it cannot drift away from the text.
  if (header_ != nullptr) header_->move(0, -verticalScrollBar()->value());
  if (slash_->isOpen()) slash_->refresh();
}

void BlockEditor::caretToStart() {
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::Start);
  setTextCursor(cursor);
  setFocus(Qt::OtherFocusReason);
}

void BlockEditor::takeKeyboard(const QString& typed) {
  QTextCursor cursor(document());
  if (lastEditPosition_ >= 0) {
    // characterCount() includes the closing paragraph separator: a document holding "abc" counts
    // 4, and its last caret position is 3. The recorded position may lie beyond that once text has
    // been removed.
    cursor.setPosition(std::min(lastEditPosition_, document()->characterCount() - 1));
    cursor.movePosition(QTextCursor::EndOfBlock);
  }
  setTextCursor(cursor);
  setFocus(Qt::OtherFocusReason);
  ensureCursorVisible();
  if (typed.isEmpty()) return;
  // The key code is 0 because only the text matters: no key binding matches, so a printable
  // character goes through typeCharacter() and can trigger shortcuts like a real key press.
  QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
  keyPressEvent(&press);
}

void BlockEditor::tapFooter() {
  if (!editable_) return;
  QTextBlock last = document()->lastBlock();
  // Steps back over trailing filler blocks to the last block with something in it. It stops at a
  // table, so the caret is not carried from below a table into one of its cells.
  while (last.isValid() && isFillerBlock(last) && tableOf(last) == nullptr && last.previous().isValid() &&
         tableOf(last.previous()) == nullptr)
    last = last.previous();
  QTextCursor cursor(document());
  const std::optional<BlockType> type = blockType(last);
  // Only an ordinary text block lets the caret continue at its end. After a table, an atomic
  // block, code or a quote, a tap opens a plain paragraph instead, so there is a way to write
  // below them.
  const bool text = last.isValid() && tableOf(last) == nullptr && !isAtomicBlock(last) && !(isFillerBlock(last)) &&
                    type != BlockType::code && type != BlockType::quote;
  if (text) {
    // A block's length counts its separator: "abc" at position 10 has length 4, so the caret goes
    // to 13, right after the "c".
    cursor.setPosition(last.position() + last.length() - 1);
  } else {
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    const QTextBlock end = cursor.block();
    // A filler block already at the end is turned into the paragraph, so repeated taps do not pile
    // up empty blocks. The edit block makes either way a single undo step.
    if (isFillerBlock(end) && tableOf(end) == nullptr) {
      setTextBlockType(end, BlockType::paragraph, DocJson::object());
    } else {
      cursor.insertBlock(blockFormatFor(paragraphNode(), 0, true), QTextCharFormat());
    }
    cursor.endEditBlock();
  }
  setTextCursor(cursor);
  setFocus(Qt::MouseFocusReason);
  ensureCursorVisible();
}

void BlockEditor::keyPressEvent(QKeyEvent* event) {
  storedTextPreparation_.yieldToInput();
  if (!editable_) {
    QTextEdit::keyPressEvent(event);
    return;
  }
  // The open menu sees the key first; otherwise Enter or Tab would change the text before the menu
  // could use it.
  if (slash_->isOpen() && slash_->handleKey(*event)) return;
  if (handleFormatKey(event) || handleEditingKey(event)) {
    ensureCursorVisible();
    slash_->refresh();
    return;
  }
  const QString text = event->text();
  // Control characters such as Escape are not printable, and with Ctrl, Alt or Meta held the key
  // is a command. Both kinds are left to QTextEdit.
  const bool typing = !text.isEmpty() && text.at(0).isPrint() &&
                      !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (typing) {
    typeCharacter(event);
  } else {
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier) {
      const QTextCursor cursor = textCursor();
      const QTextLayout* layout = cursor.block().layout();
      // The line meant here is the visual one: in a first paragraph wrapped over two lines, Up
      // from the second line still moves inside the text, and Up from the first emits leftAtTop().
      const bool firstLine =
          layout == nullptr || layout->lineForTextPosition(cursor.positionInBlock()).lineNumber() == 0;
      if (cursor.block() == document()->firstBlock() && firstLine) {
        emit leftAtTop();
        return;
      }
    }
    QTextEdit::keyPressEvent(event);
  }
  slash_->refresh();
}

void BlockEditor::typeCharacter(QKeyEvent* event) {
  QTextCursor cursor = textCursor();
  // An atomic block takes no typed text, so the caret leaves it first. The widget must get the
  // moved caret before QTextEdit handles the key, because the base class types at the widget's own
  // caret.
  if (isAtomicBlock(cursor.block())) {
    leaveAtomicBlock(cursor);
    setTextCursor(cursor);
  }
  const QString text = event->text();
  // Shortcuts react to one character at a plain caret. With a selection the key replaces the
  // selected text, and input of several code units, such as most emoji, goes straight to
  // QTextEdit.
  if (text.size() == 1 && !cursor.hasSelection() && runCharacterShortcuts(shortcuts_, cursor, text.at(0))) {
    setTextCursor(cursor);
    ensureCursorVisible();
    return;
  }
  QTextEdit::keyPressEvent(event);
}

// Returns true when the key is used up. On false nothing has been changed, and keyPressEvent()
// goes on to typing or the base class.
bool BlockEditor::handleEditingKey(QKeyEvent* event) {
  const auto modifiers = event->modifiers();
  QTextCursor cursor = textCursor();
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter: {
    if (modifiers & Qt::ControlModifier) {
      // Ctrl+Enter toggles the to-do at the caret, and Shift added to it includes the nested
      // items. The key is used up even where there is nothing to toggle, so it never breaks the
      // line.
      toggleTodoFaded(cursor, cursor.block(), modifiers & Qt::ShiftModifier);
      return true;
    }
    // The end of the typed text is noted before the break moves the caret. With a selection, Enter
    // replaces text and does not finish an address, which -1 records.
    const int typedEnd = cursor.hasSelection() ? -1 : cursor.position();
    // Removing the selection and breaking the line are undone together.
    cursor.beginEditBlock();
    if (cursor.hasSelection()) cursor.removeSelectedText();
    runCharacterShortcuts(shortcuts_, cursor, QLatin1Char('\n'));
    cursor.endEditBlock();
    // A web address typed right before the Enter becomes a link as a step of its own.
    if (typedEnd >= 0) linkTypedAddress(cursor, typedEnd);
    setTextCursor(cursor);
    return true;
  }
  case Qt::Key_Tab:
  case Qt::Key_Backtab: {
    const bool back = event->key() == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
    if (modifiers & Qt::AltModifier) return false;
    // Tab indents here, so Ctrl+Tab is the key that moves on to the next control (Ctrl+Shift+Tab back), past
    // QTextEdit's refusal to give the focus away.
    if (modifiers & Qt::ControlModifier) {
      QWidget::focusNextPrevChild(!back);
      return true;
    }
    // In a code block Tab inserts four spaces; Shift+Tab changes the depth there as in other
    // blocks.
    if (!back && blockType(cursor.block()) == BlockType::code) {
      cursor.insertText(QStringLiteral("    "));
    } else {
      changeDepth(cursor, back ? -1 : 1);
    }
    setTextCursor(cursor);
    return true;
  }
  case Qt::Key_Backspace:
    // Ctrl+Backspace stays with QTextEdit, which deletes a word. When backspaceShortcut()
    // declines, the base class deletes as usual.
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier) return false;
    if (!backspaceShortcut(cursor)) return false;
    setTextCursor(cursor);
    return true;
  case Qt::Key_Delete:
    if (modifiers != Qt::NoModifier) return false;
    if (!deleteShortcut(cursor)) return false;
    setTextCursor(cursor);
    return true;
  default:
    return false;
  }
}

bool BlockEditor::handleFormatKey(QKeyEvent* event) {
  // The keypad flag is dropped because the comparisons below are exact: Ctrl+B matches,
  // Ctrl+Shift+B does not.
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers == Qt::ControlModifier) {
    switch (event->key()) {
    case Qt::Key_B:
      toggleInlineStyle(InlineStyle::bold);
      return true;
    case Qt::Key_I:
      toggleInlineStyle(InlineStyle::italic);
      return true;
    case Qt::Key_U:
      toggleInlineStyle(InlineStyle::underline);
      return true;
    case Qt::Key_E:
      toggleInlineStyle(InlineStyle::code);
      return true;
    case Qt::Key_K:
      editSelectionLink();
      return true;
    default:
      return false;
    }
  }
  if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && event->key() == Qt::Key_X) {
    toggleInlineStyle(InlineStyle::strikethrough);
    return true;
  }
  return false;
}

bool BlockEditor::inlineStyleActive(InlineStyle style) const {
  return inlineStyleOn(textCursor(), style);
}

void BlockEditor::editSelectionLink() {
  if (editable_) editLink(this, *this);
}

void BlockEditor::openLink(const QString& href) {
  const std::optional<QUrl> url = openableUrl(href);
  if (!url) return;
  if (linkOpener_) {
    linkOpener_(*url);
  } else {
    QDesktopServices::openUrl(*url);
  }
}

void BlockEditor::toggleInlineStyle(InlineStyle style) {
  QTextCursor cursor = textCursor();
  // Code blocks take no inline styles; the highlighter gives their text one uniform look as well.
  // The check for editable_ is needed because this method can be called without a key press.
  if (!editable_ || blockType(cursor.block()) == BlockType::code) return;
  // On when any selected run lacks the style; off when all have it.
  const QTextCharFormat change = inlineStyleChange(style, !inlineStyleOn(cursor, style), style_.base.family());
  if (!cursor.hasSelection()) {
    mergeCurrentCharFormat(change);
    return;
  }
  cursor.mergeCharFormat(change);
  setTextCursor(cursor);
}

QPointF BlockEditor::documentPoint(const QPoint& viewportPoint) const {
  // Layout positions count from the top of the note: with the page scrolled by 300, a press at y =
  // 20 is at y = 320 in the document.
  return QPointF(viewportPoint) + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QTextBlock BlockEditor::todoAt(const QPointF& point) const {
  // The check box is not text, so an exact hit would miss it. The fuzzy hit finds the nearest
  // block, and the box area then decides whether the point is really on the box.
  const int position = document()->documentLayout()->hitTest(point, Qt::FuzzyHit);
  if (position < 0) return {};
  const QTextBlock block = document()->findBlock(position);
  const BlockDecorations decorations(*document(), style_);
  return decorations.checkBoxArea(block).contains(point) ? block : QTextBlock();
}

bool BlockEditor::inFooter(const QPointF& point) const {
  const QTextBlock last = document()->lastBlock();
  const QRectF box = document()->documentLayout()->blockBoundingRect(last);
  return point.y() > box.bottom();
}

void BlockEditor::toggleTodoFaded(QTextCursor& cursor, const QTextBlock& block, bool withNested) {
  // The boxes a toggle may flip: the item and the items nested below it.
  const auto boxes = [&] {
    std::vector<std::pair<int, bool>> states;
    const int depth = blockInfo(block).depth;
    for (QTextBlock each = block; each.isValid(); each = each.next()) {
      const BlockInfo info = blockInfo(each);
      // Nested items end at the first block that is no deeper than the toggled one: with depths 1,
      // 2, 3, 1 the first three are collected.
      if (each != block && info.depth <= depth) break;
      const auto checked = info.data.find("checked");
      states.emplace_back(each.blockNumber(),
                          checked != info.data.end() && checked->is_boolean() && checked->get<bool>());
    }
    return states;
  };
  const std::vector<std::pair<int, bool>> before = boxes();
  if (!toggleTodo(cursor, block, withNested)) return;
  const std::vector<std::pair<int, bool>> after = boxes();
  // Both lists start at the same block, so equal indexes mean the same item. Only boxes whose
  // state differs fade; nested items that already had the new state stay still.
  for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
    if (before[i].second != after[i].second) checkFades_.start(after[i].first, after[i].second);
  }
  // The timer stops itself as soon as advance() reports that no fade is running.
  fadeFrames_->start();
  viewport()->update();
}

// Targets are tried from the most specific to the widest: table buttons, check boxes, links with
// Ctrl, the footer, and at last the text. Each one that matches accepts the press, so QTextEdit
// does not also move the caret.
void BlockEditor::mousePressEvent(QMouseEvent* event) {
  slash_->close();
  if (event->button() == Qt::LeftButton) {
    const QPointF point = documentPoint(event->position().toPoint());
    if (hoveredTable_ != nullptr && editable_) {
      const TableControls tables(*document());
      const bool column = tables.addColumnButton(*hoveredTable_).contains(point);
      if (column || tables.addRowButton(*hoveredTable_).contains(point)) {
        column ? addTableColumn(*hoveredTable_) : addTableRow(*hoveredTable_);
        viewport()->update();
        event->accept();
        return;
      }
    }
    if (const QTextBlock todo = todoAt(point); todo.isValid()) {
      // In a read-only note a press on a box is still used up, but changes nothing.
      if (editable_) {
        QTextCursor cursor(document());
        toggleTodoFaded(cursor, todo, event->modifiers() & Qt::ShiftModifier);
      }
      event->accept();
      return;
    }
    if ((event->modifiers() & Qt::ControlModifier) && !anchorAt(event->position().toPoint()).isEmpty()) {
      openLink(anchorAt(event->position().toPoint()));
      event->accept();
      return;
    }
    if (inFooter(point)) {
      tapFooter();
      event->accept();
      return;
    }
  }
  QTextEdit::mousePressEvent(event);
}

void BlockEditor::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const QPointF point = documentPoint(at);
  const TableControls tables(*document());
  // The table hovered so far is passed along to the lookup. A read-only note yields no table, so
  // its buttons neither show nor react.
  QTextTable* table = editable_ ? tables.tableAt(point, hoveredTable_) : nullptr;
  if (table != hoveredTable_) {
    hoveredTable_ = table;
    viewport()->update();
  }
  const bool onButton = table != nullptr &&
                        (tables.addColumnButton(*table).contains(point) || tables.addRowButton(*table).contains(point));
  const bool hand = onButton || (editable_ && todoAt(point).isValid()) ||
                    ((event->modifiers() & Qt::ControlModifier) && !anchorAt(at).isEmpty());
  viewport()->setCursor(hand ? Qt::PointingHandCursor : Qt::IBeamCursor);
  QTextEdit::mouseMoveEvent(event);
}

bool BlockEditor::viewportEvent(QEvent* event) {
  // No more move events come once the pointer has left, so the hovered table has to be cleared
  // here.
  if (event->type() == QEvent::Leave && hoveredTable_ != nullptr) {
    hoveredTable_ = nullptr;
    viewport()->update();
  }
  return QTextEdit::viewportEvent(event);
}

void BlockEditor::mouseReleaseEvent(QMouseEvent* event) {
  QTextEdit::mouseReleaseEvent(event);
}

void BlockEditor::focusOutEvent(QFocusEvent* event) {
  QTextEdit::focusOutEvent(event);
  // paintEvent() marks the caret's block only while the editor has focus; the mark must go when
  // focus does.
  viewport()->update();
}

void BlockEditor::repaintCaretBlocks() {
  const QRectF area = document()->documentLayout()->blockBoundingRect(textCursor().block());
  // While the caret stays in a block of unchanged size there is nothing to repaint, which is the
  // usual case when typing.
  if (area == caretBlockArea_) return;
  const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
  // A block moved by an edit is repainted by the edit; the place the caret left is cleared here either way.
  viewport()->update(caretBlockArea_.translated(-offset).toAlignedRect());
  viewport()->update(area.translated(-offset).toAlignedRect());
  caretBlockArea_ = area;
}

void BlockEditor::paintEvent(QPaintEvent* event) {
  const QPointF offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
  const QRectF area = QRectF(event->rect()).translated(offset);
  const BlockDecorations decorations(*document(), style_);
  {
    // The inner scope ends this painter before QTextEdit opens its own on the viewport; two
    // painters cannot be active on one widget.
    QPainter painter(viewport());
    painter.translate(-offset);
    decorations.paintBehind(painter, area);
  }
  QTextEdit::paintEvent(event);
  QPainter painter(viewport());
  painter.translate(-offset);
  // -1 matches no block, so without focus or in a read-only note no block is treated as the
  // caret's.
  const int caretBlock = editable_ && hasFocus() ? textCursor().blockNumber() : -1;
  decorations.paintInFront(painter, area, caretBlock, &checkFades_);
  if (hoveredTable_ != nullptr && editable_) TableControls(*document()).paint(painter, *hoveredTable_);
}

QMimeData* BlockEditor::createMimeDataFromSelection() const {
  return mimeDataOf(textCursor()).release(); // handed over to the clipboard
}

bool BlockEditor::canInsertFromMimeData(const QMimeData* source) const {
  // Files and pictures count only when a media handler is set; without one the data has to hold
  // text that can be pasted.
  const bool media = mediaHandler_ && (source->hasUrls() || source->hasImage());
  return editable_ && (media || holdsPastableText(*source));
}

void BlockEditor::insertFromMimeData(const QMimeData* source) {
  if (!editable_) return;
  // When the handler declines, the same data is pasted as text.
  if (mediaHandler_ && mediaHandler_(*source)) return;
  QTextCursor cursor = textCursor();
  pasteInto(cursor, *source);
  setTextCursor(cursor);
  ensureCursorVisible();
}

} // namespace velmo
