#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace velmo {

// How the note body looks: margins, colours and the fonts of text, headings, code and placeholders.
struct EditorStyle {
  qreal pageMargin = 40;
  qreal maxContentWidth = 820;
  QColor caret;
  QColor selection;
  QColor text;
  QColor secondaryText;
  QColor placeholder;
  QColor link;
  QColor inlineCodeText;
  QColor inlineCodeBackground;
  QFont base;       // Inter 16
  QFont code;       // monospace 13.5 (code blocks)
  QFont inlineCode; // monospace 14
  qreal baseLineHeight = 16 * 1.55;

  // Inter semibold by heading level (levels above 3 share one style).
  QFont heading(int level) const;
};

// Page margin 40 on tablet and desktop, 16 on phones.
EditorStyle buildEditorStyle(qreal pageMargin);

} // namespace velmo
