/*
 * Computes how each block's text looks from its type and its stored character formats. blockLook()
 * gives the base format, and highlightBlock() lays it over the block and refines it run by run.
 * The results are display formats of the layout and not part of the document, so a new style
 * neither alters the note nor adds an undo step.
 */
#include "features/editor/body/block_highlighter.h"

#include "features/editor/editing/block_editing.h"
#include "features/editor/qtext/block_format.h"

#include <QTextBlock>
#include <QTextDocument>

namespace velmo {
namespace {

void setFontOf(QTextCharFormat& format, const QFont& font) {
  format.setFontFamilies(font.families().isEmpty() ? QStringList{font.family()} : font.families());
  // The pixel size goes in as a property because QTextCharFormat's own size setter takes points.
  format.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
  format.setFontWeight(font.weight());
  if (font.letterSpacing() != 0) format.setFontLetterSpacing(font.letterSpacing());
  format.setFontLetterSpacingType(font.letterSpacingType());
}

int levelOf(const QTextBlock& block) {
  const DocJson data = blockInfo(block).data;
  const auto level = data.find("level");
  // Levels are held to 1 to 6: 9 becomes 6, 0 becomes 1, and a missing or non-numeric level counts
  // as 1.
  return level != data.end() && level->is_number() ? std::clamp(static_cast<int>(level->get<double>()), 1, 6) : 1;
}

bool checkedTodo(const QTextBlock& block) {
  const DocJson data = blockInfo(block).data;
  const auto checked = data.find("checked");
  return checked != data.end() && checked->is_boolean() && checked->get<bool>();
}

} // namespace

BlockHighlighter::BlockHighlighter(const EditorStyle& style, QTextDocument* document)
    : QSyntaxHighlighter(document), style_(style) {}

void BlockHighlighter::setStyle(const EditorStyle& style) {
  // Compared before the assignment, which would make both styles equal.
  const bool relook = changesLook(style);
  style_ = style;
  // Page margins alone (phone or desktop) change nothing here; highlighting a long note again costs a full layout.
  if (relook) rehighlight();
}

void BlockHighlighter::rehighlightFirst(int count) {
  QTextBlock block = document()->begin();
  for (int i = 0; i < count && block.isValid(); ++i, block = block.next())
    rehighlightBlock(block);
}

bool BlockHighlighter::changesLook(const EditorStyle& style) const {
  return style.text != style_.text || style.secondaryText != style_.secondaryText || style.link != style_.link ||
         style.inlineCodeText != style_.inlineCodeText || style.inlineCodeBackground != style_.inlineCodeBackground ||
         style.base != style_.base || style.code != style_.code || style.inlineCode != style_.inlineCode;
}

// The block type decides the base look. A font size is set only for headings and code; other
// blocks keep the document's default font.
QTextCharFormat BlockHighlighter::blockLook(const QTextBlock& block) const {
  QTextCharFormat look;
  // Every run gets the text colour here: the widget's own text colour is the caret's.
  look.setForeground(style_.text);
  const std::optional<BlockType> type = blockType(block);
  if (type == BlockType::heading) {
    setFontOf(look, style_.heading(levelOf(block)));
  } else if (type == BlockType::quote) {
    look.setFontItalic(true);
    look.setForeground(style_.secondaryText);
  } else if (type == BlockType::code) {
    setFontOf(look, style_.code);
    look.setForeground(style_.text);
  } else if (type == BlockType::todoList && checkedTodo(block)) {
    look.setForeground(style_.secondaryText);
  }
  return look;
}

void BlockHighlighter::highlightBlock(const QString& text) {
  if (text.isEmpty()) return;
  const QTextBlock block = currentBlock();
  const QTextCharFormat look = blockLook(block);
  const bool heading = look.hasProperty(QTextFormat::FontPixelSize) && blockType(block) == BlockType::heading;
  const bool code = blockType(block) == BlockType::code;
  setFormat(0, static_cast<int>(text.size()), look);
  // Code keeps one look throughout, whatever formats its characters carry.
  if (code) return;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    const QTextCharFormat chars = fragment.charFormat();
    // Each run starts from the block's look, and later checks override earlier ones: a struck-out
    // link ends in the link colour, and bold inline code takes the code font's weight.
    QTextCharFormat run = look;
    bool special = false;
    if (chars.fontWeight() >= QFont::DemiBold) {
      // Bold inside a heading is set heavier than in body text, to stand out from the heading's
      // own font.
      run.setFontWeight(heading ? QFont::Bold : QFont::DemiBold);
      special = true;
    }
    if (chars.boolProperty(blockprop::kInlineCode)) {
      setFontOf(run, style_.inlineCode);
      run.setForeground(style_.inlineCodeText);
      run.setBackground(style_.inlineCodeBackground);
      special = true;
    }
    if (chars.fontStrikeOut()) {
      run.setForeground(style_.secondaryText);
      special = true;
    }
    if (chars.isAnchor()) {
      run.setForeground(style_.link);
      run.setFontUnderline(true);
      run.setUnderlineColor(style_.link);
      special = true;
    }
    if (special) {
      // setFormat() counts from the start of the block: a fragment at 45 in a block at 40 starts
      // at 5.
      setFormat(fragment.position() - block.position(), fragment.length(), run);
    }
  }
}

} // namespace velmo
