#include "features/editor/editing/inline_styles.h"

#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/run_format.h"

#include <QFont>
#include <QStringList>
#include <QTextCursor>

namespace velmo {

bool inlineStyleOn(const QTextCursor& cursor, InlineStyle style) {
  if (!cursor.hasSelection()) return attributeSet(runAttributes(cursor.charFormat()), style);
  for (int position = cursor.selectionStart(); position < cursor.selectionEnd(); ++position) {
    QTextCursor probe(cursor.document());
    probe.setPosition(position + 1);
    if (!attributeSet(runAttributes(probe.charFormat()), style)) return false;
  }
  return true;
}

QTextCharFormat inlineStyleChange(InlineStyle style, bool on, const QString& baseFamily) {
  QTextCharFormat change;
  switch (style) {
  case InlineStyle::bold:
    change.setFontWeight(on ? QFont::Bold : QFont::Normal);
    break;
  case InlineStyle::italic:
    change.setFontItalic(on);
    break;
  case InlineStyle::underline:
    change.setFontUnderline(on);
    break;
  case InlineStyle::strikethrough:
    change.setFontStrikeOut(on);
    break;
  case InlineStyle::link: // links are set through the link dialog, with an address
    break;
  case InlineStyle::code:
    if (on) {
      change = charFormatFor(styleAttributes(InlineStyle::code));
      change.clearProperty(blockprop::kRunAttributes);
    } else {
      change.setProperty(blockprop::kInlineCode, false);
      change.setFontFixedPitch(false);
      change.setFontFamilies(QStringList{baseFamily});
    }
    break;
  }
  return change;
}

} // namespace velmo
