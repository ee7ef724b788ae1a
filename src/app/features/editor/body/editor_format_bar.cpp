/*
 * Builds one row of buttons whose lambdas act on the editor, and keeps some of them paired in
 * toggles_ with a predicate that tells whether the button is on. Signals of the editor and the
 * buttons' own actions lead to refresh(), which asks each predicate again, so the bar holds no
 * copy of the editor's state. Pictures and files take another path: the Insert menu and two
 * shortcuts only name a kind to the insert_ callback. Changes to blocks go through a copy of the
 * editor's cursor that is then set back.
 */
#include "features/editor/body/editor_format_bar.h"

#include "core/document/block_nodes.h"
#include "core/l10n/l10n.h"
#include "core/theme/material_icon.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/note_menu.h"
#include "core/ui/v_button.h"
#include "core/ui/v_icon_button.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/body/link_dialog.h"
#include "features/editor/editing/block_commands.h"
#include "features/editor/qtext/block_format.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <algorithm>

namespace velmo {
namespace {

constexpr int kSeparatorHeight = 20;
// Each side of a group's separator line; with the glyphs' own inset that leaves a clear break between groups.
constexpr int kGroupGap = 3;
// Where a button's glyph starts inside it.
constexpr int kGlyphInset = (EditorFormatBar::kButtonSize - VIconButton::kIconSize) / 2;
// After the last control: nothing has to line up there.
constexpr int kEndMargin = 8;

// True when the block has this type and holds each key of `data` with an equal value. Other keys
// of the block are ignored: {"level": 2} matches only level 2 headings, while an empty `data`
// matches on the type alone.
bool blockMatches(const QTextBlock& block, BlockType type, const DocJson& data) {
  if (blockType(block) != type) return false;
  const BlockInfo info = blockInfo(block);
  for (const auto& [key, value] : data.items()) {
    const auto it = info.data.find(key);
    if (it == info.data.end() || *it != value) return false;
  }
  return true;
}

// The keys that insert a picture or a file, shown in the insert menu and working from the note text.
QKeySequence insertShortcut(InsertKind kind) {
  return kind == InsertKind::image ? QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)
                                   : QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A);
}

} // namespace

EditorFormatBar::EditorFormatBar(BlockEditor& editor, std::function<void(InsertKind)> insert, QWidget* parent)
    : QScrollArea(parent), editor_(editor), insert_(std::move(insert)), row_(new QWidget) {
  setObjectName(QStringLiteral("format-bar"));
  for (const InsertKind kind : {InsertKind::image, InsertKind::file}) {
    // The shortcut belongs to the editor and, with WidgetShortcut, fires only while the editor
    // itself has the focus. The connection below is tied to the bar instead, so it ends when the
    // bar is destroyed.
    auto* shortcut = new QShortcut(insertShortcut(kind), &editor_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, kind] {
      // The callback may be empty, and a read-only note takes no insertions.
      if (insert_ && editor_.isEditable()) insert_(kind);
    });
  }
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::NoFocus);
  setStyleSheet(QStringLiteral("QScrollArea#format-bar { background: transparent; }"
                               "QScrollBar:horizontal { height: 3px; background: transparent; }"
                               "QScrollBar::handle:horizontal { background: %1; border-radius: 1px; }"
                               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; }")
                    .arg(colors::argb(colors::kOutline).name(QColor::HexArgb)));
  viewport()->setAutoFillBackground(false);
  row_->setAutoFillBackground(false);
  row_->setObjectName(QStringLiteral("format-bar-row"));

  auto* layout = new QHBoxLayout(row_);
  layout->setContentsMargins(0, kVerticalPadding, kEndMargin, kVerticalPadding);
  layout->setSpacing(0);

  const auto tr2 = [](const char* ru, const char* en) {
    return velmo::tr(QString::fromUtf8(ru), QString::fromUtf8(en));
  };
  // Buttons appear in the order of these calls, because each one appends to the row's layout.
  addStyle(QStringLiteral("format-bold"), "format_bold", tr2("Жирный (Ctrl+B)", "Bold (Ctrl+B)"), InlineStyle::bold);
  addStyle(QStringLiteral("format-italic"), "format_italic", tr2("Курсив (Ctrl+I)", "Italic (Ctrl+I)"),
           InlineStyle::italic);
  addStyle(QStringLiteral("format-underline"), "format_underlined", tr2("Подчёркнутый (Ctrl+U)", "Underline (Ctrl+U)"),
           InlineStyle::underline);
  addStyle(QStringLiteral("format-strikethrough"), "strikethrough_s",
           tr2("Зачёркнутый (Ctrl+Shift+X)", "Strikethrough (Ctrl+Shift+X)"), InlineStyle::strikethrough);
  addStyle(QStringLiteral("format-code"), "code", tr2("Код в строке (Ctrl+E)", "Inline code (Ctrl+E)"),
           InlineStyle::code);
  // A link is not an InlineStyle, so it gets its own action and its own predicate here instead of
  // going through addStyle().
  VIconButton* link = addButton(QStringLiteral("format-link"), "link", tr2("Ссылка (Ctrl+K)", "Link (Ctrl+K)"),
                                [this] { editor_.editSelectionLink(); });
  toggles_.push_back({link, [this] { return currentLink(editor_.textCursor()).has_value(); }});
  addSeparator();
  addBlockType(QStringLiteral("format-heading-1"), "looks_one", tr2("Заголовок 1", "Heading 1"), BlockType::heading,
               DocJson{{"level", 1}});
  addBlockType(QStringLiteral("format-heading-2"), "looks_two", tr2("Заголовок 2", "Heading 2"), BlockType::heading,
               DocJson{{"level", 2}});
  addBlockType(QStringLiteral("format-heading-3"), "looks_3", tr2("Заголовок 3", "Heading 3"), BlockType::heading,
               DocJson{{"level", 3}});
  addSeparator();
  addBlockType(QStringLiteral("format-bulleted"), "format_list_bulleted", tr2("Маркированный список", "Bulleted list"),
               BlockType::bulletedList);
  addBlockType(QStringLiteral("format-numbered"), "format_list_numbered", tr2("Нумерованный список", "Numbered list"),
               BlockType::numberedList);
  // Matching on "checked": false means a checked item becomes an unchecked one instead of a paragraph.
  addBlockType(QStringLiteral("format-todo"), "checklist", tr2("Чек-лист", "To-do list"), BlockType::todoList,
               DocJson{{"checked", false}});
  addBlockType(QStringLiteral("format-quote"), "format_quote", tr2("Цитата", "Quote"), BlockType::quote);
  addBlockType(QStringLiteral("format-code-block"), "data_object", tr2("Блок кода", "Code block"), BlockType::code);
  addSeparator();
  // Table and divider only insert something. They have no state to show, so they are not added to
  // toggles_.
  addButton(QStringLiteral("format-table"), "table_chart", tr2("Таблица", "Table"),
            [this] { insertBlock(tableNode()); });
  addButton(QStringLiteral("format-divider"), "horizontal_rule", tr2("Разделитель", "Divider"),
            [this] { insertBlock(dividerNode()); });
  addSeparator();
  insertButton_ = new VButton(
      tr2("Вставить", "Insert"), [this] { openInsertMenu(); }, VButtonKind::glass, row_);
  insertButton_->setObjectName(QStringLiteral("format-insert"));
  insertButton_->setIcon(icons::kAdd).setCompact(true).setTooltip(tr2("Вставить", "Insert"));
  insertButton_->setFocusPolicy(Qt::TabFocus);
  layout->addWidget(insertButton_);
  // Takes up the spare width, so the controls stay together at the left when the bar is wider than
  // they are.
  layout->addStretch(1);

  // Set once the row has its layout and controls; a layout added to the widget later would leave
  // it invisible in the scroll area. The scroll area owns the row from here on.
  setWidget(row_);
  // Tall enough for the higher of the two button kinds, so at least 30 + 2 * 6 = 42.
  setFixedHeight(std::max(kButtonSize, VButton::heightFor(true)) + 2 * kVerticalPadding);

  // Several signals are needed because the state can change while the caret stays put, for example
  // when a format is switched on for the next typed character or a selection grows.
  connect(&editor_, &QTextEdit::cursorPositionChanged, this, &EditorFormatBar::refresh);
  connect(&editor_, &QTextEdit::currentCharFormatChanged, this, &EditorFormatBar::refresh);
  connect(&editor_, &QTextEdit::selectionChanged, this, &EditorFormatBar::refresh);
  connect(&editor_, &BlockEditor::edited, this, &EditorFormatBar::refresh);
  // Gives the buttons their first state, before the editor has sent any signal.
  refresh();
}

// The left margin is reduced by the glyph's inset, since the button starts before its glyph does.
// An inset smaller than that gives a margin of 0 instead of a negative one.
void EditorFormatBar::alignWithText(int textInset) {
  row_->layout()->setContentsMargins(std::max(0, textInset - kGlyphInset), kVerticalPadding, kEndMargin,
                                     kVerticalPadding);
}

// Searches by the object names given in addButton(), so those names must stay unique within the
// row.
VIconButton* EditorFormatBar::button(const QString& name) const {
  return row_->findChild<VIconButton*>(name);
}

// Creates the button as a child of the row, which owns it, and appends it to the layout. The
// returned pointer is what callers store in toggles_, so a button must live as long as its toggle.
VIconButton* EditorFormatBar::addButton(const QString& name, const char* icon, const QString& tooltip,
                                        std::function<void()> action) {
  auto* button = new VIconButton(Icon::named(QString::fromLatin1(icon)), tooltip, std::move(action), kButtonSize, row_);
  button->setObjectName(name);
  // Tab reaches the button; a click leaves the keyboard focus (and the selection) in the editor.
  button->setFocusPolicy(Qt::TabFocus);
  row_->layout()->addWidget(button);
  return button;
}

void EditorFormatBar::addStyle(const QString& name, const char* icon, const QString& tooltip, InlineStyle style) {
  VIconButton* button = addButton(name, icon, tooltip, [this, style] {
    editor_.toggleInlineStyle(style);
    // Updates the button at once, without relying on a signal from the editor.
    refresh();
  });
  toggles_.push_back({button, [this, style] { return editor_.inlineStyleActive(style); }});
}

// The action and the predicate use different data: the action gets all of `data`, the predicate a
// copy without "checked". For to-dos that copy is empty, so a checked item lights the button too;
// for headings {"level": 1} stays whole.
void EditorFormatBar::addBlockType(const QString& name, const char* icon, const QString& tooltip, BlockType type,
                                   DocJson data) {
  VIconButton* button = addButton(name, icon, tooltip, [this, type, data] { applyBlockType(type, data); });
  // A checked to-do item is still shown as a to-do item; only the heading level tells blocks of one type apart.
  DocJson shown = data;
  shown.erase("checked");
  toggles_.push_back({button, [this, type, shown] { return blockMatches(editor_.textCursor().block(), type, shown); }});
}

void EditorFormatBar::addSeparator() {
  // The cast holds because the constructor gives the row a QHBoxLayout before it adds anything. A
  // separator takes 3 + 1 + 3 = 7 pixels of width.
  auto* layout = static_cast<QHBoxLayout*>(row_->layout());
  layout->addSpacing(kGroupGap);
  auto* line = new QWidget(row_);
  line->setFixedSize(1, kSeparatorHeight);
  line->setAttribute(Qt::WA_StyledBackground);
  line->setStyleSheet(QStringLiteral("background: %1;").arg(colors::argb(colors::kOutline).name(QColor::HexArgb)));
  layout->addWidget(line, 0, Qt::AlignVCenter);
  layout->addSpacing(kGroupGap);
}

void EditorFormatBar::applyBlockType(BlockType type, const DocJson& data) {
  if (!editor_.isEditable()) return;
  // textCursor() returns a copy, so the position and selection left by the command reach the
  // editor only through setTextCursor().
  QTextCursor cursor = editor_.textCursor();
  toggleBlockType(cursor, type, data);
  editor_.setTextCursor(cursor);
  refresh();
}

void EditorFormatBar::insertBlock(const Block& block) {
  if (!editor_.isEditable()) return;
  QTextCursor cursor = editor_.textCursor();
  insertBlockNode(cursor, block);
  editor_.setTextCursor(cursor);
  // Gives the keyboard back to the note text, as the button may have been reached with Tab and
  // hold the focus.
  editor_.setFocus(Qt::OtherFocusReason);
}

NoteMenu* EditorFormatBar::openInsertMenu() {
  const auto tr2 = [](const char* ru, const char* en) {
    return velmo::tr(QString::fromUtf8(ru), QString::fromUtf8(en));
  };
  // Each entry's value is the name of its kind, which the handler below turns back into the kind
  // with insertKindNamed().
  const auto valueOf = [](InsertKind kind) { return QString::fromLatin1(insertKindName(kind).data()); };
  std::vector<NoteMenuEntry> entries = {
      {valueOf(InsertKind::image), tr2("Картинка…", "Image…"), icons::kImage, false, insertShortcut(InsertKind::image)},
      {valueOf(InsertKind::file), tr2("Файл…", "File…"), icons::kAttachFile, false, insertShortcut(InsertKind::file)},
  };
  auto* menu = new NoteMenu(std::move(entries), this);
  menu->setObjectName(QStringLiteral("format-insert-menu"));
  // The menu is deleted when it closes, so callers must not keep the returned pointer beyond that.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  connect(menu, &NoteMenu::chosen, this, [this](const QString& value) {
    const std::optional<InsertKind> kind = insertKindNamed(value.toStdString());
    // Checked when an entry is chosen, not when the menu opens, because the note can become
    // read-only in between. A value that names no kind is ignored.
    if (!insert_ || !kind || !editor_.isEditable()) return;
    insert_(*kind);
  });
  // The bottom right corner of the button, 4 pixels lower, in screen coordinates.
  const QPoint below = insertButton_->mapToGlobal(QPoint(insertButton_->width(), insertButton_->height() + 4));
  // The menu gets its final size before it is placed.
  menu->adjustSize();
  menu->popupAt(below);
  return menu;
}

// Must not change the editor: it runs inside the editor's own change signals, and a change made
// here would bring it back in.
void EditorFormatBar::refresh() {
  for (const Toggle& toggle : toggles_) {
    toggle.button->setSelected(toggle.active());
  }
}

} // namespace velmo
