/*
 * Reads a style from the run attributes at a cursor, and builds a partial format to merge that
 * switches it; an unknown key gives an empty format.
 */
#include "features/editor/editing/inline_styles.h"

#include "features/editor/qtext/block_format.h"
#include "features/editor/qtext/run_format.h"

#include <QFont>
#include <QStringList>
#include <QTextCursor>

namespace velmo {

bool inlineStyleOn(const QTextCursor& cursor, const std::string& key) {
  if (!cursor.hasSelection()) return attributeSet(runAttributes(cursor.charFormat()), key);
  for (int position = cursor.selectionStart(); position < cursor.selectionEnd(); ++position) {
    QTextCursor probe(cursor.document());
    // charFormat() describes the character before the cursor, hence the + 1: a selection from 4 to
    // 7 is probed at 5, 6 and 7.
    probe.setPosition(position + 1);
    if (!attributeSet(runAttributes(probe.charFormat()), key)) return false;
  }
  return true;
}

QTextCharFormat inlineStyleChange(const std::string& key, bool on, const QString& baseFamily) {
  QTextCharFormat change;
  if (key == "bold") change.setFontWeight(on ? QFont::Bold : QFont::Normal);
  if (key == "italic") change.setFontItalic(on);
  if (key == "underline") change.setFontUnderline(on);
  if (key == "strikethrough") change.setFontStrikeOut(on);
  if (key == "code") {
    if (on) {
      change = charFormatFor(DocJson{{"code", true}});
      change.clearProperty(blockprop::kRunAttributes);
    } else {
      // A merge can only set properties, so the flag is written as false; leaving it out would
      // keep the code style on.
      change.setProperty(blockprop::kInlineCode, false);
      change.setFontFixedPitch(false);
      change.setFontFamilies(QStringList{baseFamily});
    }
  }
  return change;
}

} // namespace velmo
