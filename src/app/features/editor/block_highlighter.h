#pragma once

#include "features/editor/editor_style.h"

#include <QSyntaxHighlighter>
#include <QTextBlock>

class QTimer;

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

  // After the document was filled anew without a look: the first `firstBlocks` blocks get it now, the rest in slices
  // from the event loop, so that a long note shows its first screen without waiting for all of it.
  void highlightLazily(int firstBlocks);
  // True while some blocks may still lack their look.
  bool lazyPending() const { return resumeAt_ >= 0; }
  // Gives the blocks from `first` to `last` (about to be shown) their look if the slices have not yet; true when
  // any of them changed.
  bool highlightNow(const QTextBlock& first, const QTextBlock& last);

protected:
  void highlightBlock(const QString& text) override;

private:
  QTextCharFormat blockLook(const QTextBlock& block) const;
  void highlightSlice();
  // Highlights the unmarked blocks from `block` up to `end` (exclusive, or the document's end) or until `budget` of
  // them are done, all in one layout pass; returns where it stopped.
  QTextBlock highlightRange(QTextBlock block, const QTextBlock& end, int budget, bool all);
  void stopLazy();

  EditorStyle style_;
  QTimer* slices_;
  // Where the slices go on (a document position); -1 when every block has its look. Edits before it move it.
  int resumeAt_ = -1;
};

} // namespace velmo
