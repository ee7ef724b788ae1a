#pragma once

#include "core/document/note_document.h"
#include "core/ui/accessibility/accessible_check_source.h"
#include "features/editor/body/check_box_animations.h"
#include "features/editor/body/editor_style.h"
#include "features/editor/body/slash_menu_control.h"
#include "features/editor/editing/insert_kind.h"
#include "features/editor/editing/typing_shortcuts.h"
#include "features/editor/qtext/stored_text_preparation.h"
#include "features/editor/qtext/stored_text_writer.h"

#include <QPointer>
#include <QTextEdit>
#include <QTextTable>
#include <functional>
#include <memory>
#include <vector>

class QMimeData;
class QTimer;
class QUrl;

namespace velmo {

class BlockHighlighter;

// The note body editor: a QTextEdit over the block document with the program's block look, typing shortcuts,
// list editing, the slash menu and to-do check boxes. A header widget (the title) scrolls above the first block and
// an empty footer below the last block takes taps.
class BlockEditor : public QTextEdit, public AccessibleCheckSource {
  Q_OBJECT

public:
  static constexpr int kFooterHeight = 160;
  // Blocks that get their look before the first paint (more than the tallest screen shows).
  static constexpr int kFirstLookBlocks = 150;

  explicit BlockEditor(QWidget* parent = nullptr);
  ~BlockEditor() override;

  // The to-do boxes, for assistive technology (in block_editor_accessibility.cpp).
  std::vector<AccessibleCheck> accessibleChecks() const override;
  void toggleAccessibleCheck(int index) override;

  void setEditorStyle(const EditorStyle& style);
  const EditorStyle& editorStyle() const { return style_; }

  // Replaces the document; the undo history starts afresh.
  void setContent(const NoteDocument& document);
  NoteDocument content() const;
  // content().toText() and the body's plain text, converting only the blocks changed since the previous call.
  StoredTextWriter::Result storedText();
  // Converts the blocks of a note just set for storedText() while the application is idle.
  const StoredTextPreparation& storedTextPreparation() const { return storedTextPreparation_; }

  // Read-only: the text can be selected and copied, nothing changes, check boxes do not react.
  void setEditable(bool editable);
  bool isEditable() const { return editable_; }

  // Called by the slash items Image and File.
  void setInsertHandler(std::function<void(InsertKind)> handler) { insertHandler_ = std::move(handler); }
  // Offered dropped and pasted data first (files, pictures); returns true when it took them.
  void setMediaHandler(std::function<bool(const QMimeData&)> handler) { mediaHandler_ = std::move(handler); }
  // Opens a link on Ctrl+click (the system browser by default).
  void setLinkOpener(std::function<void(const QUrl&)> opener) { linkOpener_ = std::move(opener); }
  // Shown above the first block, scrolling with the text; the editor keeps `height` free for it.
  void setHeader(QWidget* header, int height);

  // The caret at offset 0 of the first block.
  void caretToStart();
  // Focus from elsewhere (the note list): the caret at the end of the block edited last, or at the start when
  // nothing was edited since the content was set; then `typed` (may be empty) is typed there as a key press.
  void takeKeyboard(const QString& typed);
  // A tap in the footer: the caret to the end of the last text, or into a new empty paragraph at the end.
  void tapFooter();

  const std::vector<SlashItem>& slashItems() const { return slash_->items(); }
  SlashMenuPopup* slashMenu() const { return slash_->popup(); }
  bool slashMenuOpen() const { return slash_->isOpen(); }
  // Runs the `row`-th entry of the open menu.
  void chooseSlashEntry(int row) { slash_->choose(row); }

  // Toggles an inline style (any but the link) over the selection, or for the
  // text typed next at a collapsed caret.
  void toggleInlineStyle(InlineStyle style);
  // True when the style is on at the caret, or on every selected character.
  bool inlineStyleActive(InlineStyle style) const;
  // Opens the link dialog for the selection.
  void editSelectionLink();
  // Opens a link the way a Ctrl+click does: only as a web, mail or phone address.
  void openLink(const QString& href);
  // The check boxes turning from one look into the other after a toggle.
  const CheckBoxAnimations& checkBoxFades() const { return checkFades_; }
  // The table whose frame and add buttons show under the pointer, or nullptr.
  QTextTable* hoveredTable() const { return hoveredTable_; }

signals:
  // The document changed (typing, commands, undo).
  void edited();
  // Up at the first line: the caret belongs to the title.
  void leftAtTop();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  QMimeData* createMimeDataFromSelection() const override;
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;

private:
  bool handleEditingKey(QKeyEvent* event);
  bool handleFormatKey(QKeyEvent* event);
  void typeCharacter(QKeyEvent* event);
  // Repaints the blocks the caret left and entered (the empty paragraph's hint follows the caret), not the page.
  void repaintCaretBlocks();
  void applyPageGeometry();
  void matchPageToViewport();
  void applyPageMargins();
  void applyFrameMargins();
  // Lays the document out again from the top: what is shown at once, the rest in the background. A change that
  // touches every block right after it then costs only the shown part instead of a full layout.
  void restartLayout();
  // Gives every block of the note its look (after a long note was shown with its first blocks only).
  void lookRemainingBlocks();
  QPointF documentPoint(const QPoint& viewportPoint) const;
  QTextBlock todoAt(const QPointF& documentPoint) const;
  bool inFooter(const QPointF& documentPoint) const;
  // Flips the to-do (and with `withNested` its nested ones) and lets every box that changed fade to its new look.
  void toggleTodoFaded(QTextCursor& cursor, const QTextBlock& block, bool withNested);

  EditorStyle style_;
  BlockHighlighter* highlighter_;
  SlashMenuControl* slash_;
  std::vector<CharacterShortcut> shortcuts_;
  // Where the last change of the text began; -1 until one is made after setContent().
  int lastEditPosition_ = -1;
  bool editable_ = true;
  QPointer<QWidget> header_;
  int headerHeight_ = 0;
  std::function<void(InsertKind)> insertHandler_;
  std::function<void(const QUrl&)> linkOpener_;
  std::function<bool(const QMimeData&)> mediaHandler_;
  CheckBoxAnimations checkFades_;
  QPointer<QTextTable> hoveredTable_;
  // Where the caret's block was last drawn, in document coordinates.
  QRectF caretBlockArea_;
  QTimer* fadeFrames_;
  QTimer* remainingLooks_;
  StoredTextWriter storedText_;
  StoredTextPreparation storedTextPreparation_{storedText_};
};

} // namespace velmo
