#pragma once

#include "features/editor/body/editor_style.h"

#include <QSyntaxHighlighter>

namespace velmo {

// Gives each block the fonts and colours of its type (headings, quotes, code, checked to-dos) and each run the look
// of its styles (bold, inline code, links, strikethrough). It only changes how text is laid out and drawn, never the
// document's own formats, so what is stored stays exactly what the user set.
class BlockHighlighter : public QSyntaxHighlighter {
  Q_OBJECT

public:
  BlockHighlighter(const EditorStyle& style, QTextDocument* document);

  // Highlights the whole document again when the style changes the look of text.
  void setStyle(const EditorStyle& style);
  // True when `style` looks different from the current one (not only in page margins).
  bool changesLook(const EditorStyle& style) const;
  // Highlights the first `count` blocks only (the rest of a long note follows with rehighlight()).
  void rehighlightFirst(int count);

protected:
  void highlightBlock(const QString& text) override;

private:
  QTextCharFormat blockLook(const QTextBlock& block) const;

  EditorStyle style_;
};

} // namespace velmo
