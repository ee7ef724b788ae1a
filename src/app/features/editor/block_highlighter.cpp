#include "features/editor/block_highlighter.h"

#include "features/editor/block_editing.h"
#include "features/editor/block_format.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <limits>

namespace velmo {
namespace {

// A block's user state once the lazy pass (or a paint) has given it its look. The highlighter itself keeps no state
// between blocks, so the state is free for this; a block never reached keeps Qt's -1.
constexpr int kHighlighted = 1;
// Blocks per slice of the lazy pass: a few milliseconds of work, layout included.
constexpr int kSliceBlocks = 200;

// The font must be sized in pixels, since pixelSize() is -1 for one sized in points. Italic is not
// carried over.
void setFontOf(QTextCharFormat& format, const QFont& font) {
  format.setFontFamilies(font.families().isEmpty() ? QStringList{font.family()} : font.families());
  format.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
  format.setFontWeight(font.weight());
  if (font.letterSpacing() != 0) format.setFontLetterSpacing(font.letterSpacing());
  format.setFontLetterSpacingType(font.letterSpacingType());
}

int levelOf(const QTextBlock& block) {
  const DocJson data = blockInfo(block).data;
  const auto level = data.find("level");
  // A level of 0 becomes 1, 9 becomes 6 and 2.7 becomes 2; a missing or non-numeric level counts
  // as 1.
  return level != data.end() && level->is_number() ? std::clamp(static_cast<int>(level->get<double>()), 1, 6) : 1;
}

bool checkedTodo(const QTextBlock& block) {
  const DocJson data = blockInfo(block).data;
  const auto checked = data.find("checked");
  // Only a JSON true counts; 1 or "true" reads as unchecked.
  return checked != data.end() && checked->is_boolean() && checked->get<bool>();
}

} // namespace

BlockHighlighter::BlockHighlighter(const EditorStyle& style, QTextDocument* document)
    : QSyntaxHighlighter(document), style_(style), slices_(new QTimer(this)) {
  slices_->setSingleShot(true);
  slices_->setInterval(0);
  connect(slices_, &QTimer::timeout, this, &BlockHighlighter::highlightSlice);
  connect(document, &QTextDocument::contentsChange, this, [this](int from, int removed, int added) {
    if (resumeAt_ < 0 || from >= resumeAt_) return;
    resumeAt_ = from + removed >= resumeAt_ ? from : resumeAt_ - removed + added;
  });
}

void BlockHighlighter::setStyle(const EditorStyle& style) {
  const bool relook = changesLook(style);
  style_ = style;
  // Page margins alone (phone or desktop) change nothing here; highlighting a long note again costs a full layout.
  if (relook) {
    rehighlight();
    stopLazy();
  }
}

void BlockHighlighter::highlightLazily(int firstBlocks) {
  stopLazy();
  QTextDocument* doc = document();
  const QTextBlock rest = highlightRange(doc->begin(), QTextBlock(), firstBlocks, true);
  if (!rest.isValid()) return;
  resumeAt_ = rest.position();
  slices_->start();
}

bool BlockHighlighter::highlightNow(const QTextBlock& first, const QTextBlock& last) {
  if (!lazyPending() || !first.isValid()) return false;
  bool unmarked = false;
  for (QTextBlock block = first; block.isValid() && !unmarked; block = block.next()) {
    unmarked = block.userState() != kHighlighted;
    if (block == last) break;
  }
  if (!unmarked) return false;
  highlightRange(first, last.isValid() ? last.next() : QTextBlock(), std::numeric_limits<int>::max(), false);
  return true;
}

void BlockHighlighter::highlightSlice() {
  if (!lazyPending()) return;
  const QTextBlock rest = highlightRange(document()->findBlock(resumeAt_), QTextBlock(), kSliceBlocks, false);
  if (!rest.isValid()) {
    stopLazy();
    return;
  }
  resumeAt_ = rest.position();
  slices_->start();
}

QTextBlock BlockHighlighter::highlightRange(QTextBlock block, const QTextBlock& end, int budget, bool all) {
  QTextDocument* doc = document();
  // Only the look changes: nobody listening to the document's edits is told, and the layout sees one change.
  const QSignalBlocker quiet(doc);
  QTextCursor batch(doc);
  batch.beginEditBlock();
  for (int done = 0; block.isValid() && block != end && done < budget; block = block.next()) {
    if (!all && block.userState() == kHighlighted) continue;
    // Marked first: the state then does not change while Qt highlights the block, which would make it go on to
    // the next block by itself.
    block.setUserState(kHighlighted);
    rehighlightBlock(block);
    ++done;
  }
  batch.endEditBlock();
  return block;
}

void BlockHighlighter::stopLazy() {
  resumeAt_ = -1;
  slices_->stop();
}

// A style field newly read by blockLook() or highlightBlock() must be compared here too, or
// setStyle() would leave existing text in its old look.
bool BlockHighlighter::changesLook(const EditorStyle& style) const {
  return style.text != style_.text || style.secondaryText != style_.secondaryText || style.link != style_.link ||
         style.inlineCodeText != style_.inlineCodeText || style.inlineCodeBackground != style_.inlineCodeBackground ||
         style.base != style_.base || style.code != style_.code || style.inlineCode != style_.inlineCode;
}

QTextCharFormat BlockHighlighter::blockLook(const QTextBlock& block) const {
  QTextCharFormat look;
  // Every run gets the text colour here: the widget's own text colour is the caret's.
  look.setForeground(style_.text);
  const QString type = blockType(block);
  if (type == QLatin1String("heading")) {
    setFontOf(look, style_.heading(levelOf(block)));
  } else if (type == QLatin1String("quote")) {
    look.setFontItalic(true);
    look.setForeground(style_.secondaryText);
  } else if (type == QLatin1String("code")) {
    setFontOf(look, style_.code);
    look.setForeground(style_.text);
  } else if (type == QLatin1String("todo_list") && checkedTodo(block)) {
    look.setForeground(style_.secondaryText);
  }
  return look;
}

void BlockHighlighter::highlightBlock(const QString& text) {
  if (text.isEmpty()) return;
  const QTextBlock block = currentBlock();
  const QTextCharFormat look = blockLook(block);
  const bool heading = look.hasProperty(QTextFormat::FontPixelSize) && blockType(block) == QLatin1String("heading");
  const bool code = blockType(block) == QLatin1String("code");
  // The whole block gets the base look first; the loop below overwrites only the runs that differ
  // from it.
  setFormat(0, static_cast<int>(text.size()), look);
  // Code blocks keep one uniform look, whatever formats their runs carry.
  if (code) return;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    const QTextFragment fragment = it.fragment();
    const QTextCharFormat chars = fragment.charFormat();
    // setFormat() replaces what was set before instead of merging, so each run starts from the
    // block's look; a link in a heading thus keeps the heading's size.
    QTextCharFormat run = look;
    bool special = false;
    if (chars.fontWeight() >= QFont::DemiBold) {
      run.setFontWeight(heading ? QFont::Bold : QFont::DemiBold);
      special = true;
    }
    if (chars.boolProperty(blockprop::kInlineCode)) {
      // Runs after the bold step and sets the weight again, so bold inline code takes the weight
      // of the inline code font.
      setFontOf(run, style_.inlineCode);
      run.setForeground(style_.inlineCodeText);
      run.setBackground(style_.inlineCodeBackground);
      special = true;
    }
    if (chars.fontStrikeOut()) {
      run.setForeground(style_.secondaryText);
      special = true;
    }
    // The last colour set wins: a struck link shows the link colour, while struck inline code
    // shows the secondary colour on the code background.
    if (chars.isAnchor()) {
      run.setForeground(style_.link);
      run.setFontUnderline(true);
      run.setUnderlineColor(style_.link);
      special = true;
    }
    if (special) {
      // Fragment positions count from the start of the document, setFormat() from the start of the
      // block: a run at 120 in a block at 100 starts at 20.
      setFormat(fragment.position() - block.position(), fragment.length(), run);
    }
  }
}

} // namespace velmo
