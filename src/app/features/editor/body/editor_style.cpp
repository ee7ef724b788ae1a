/*
 * Turns the theme's colours and fonts into one EditorStyle value for the note body. Only the page
 * margin varies between calls.
 */
#include "features/editor/body/editor_style.h"

#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"

namespace velmo {

// Any level other than 1, 2 or 3 gets size 16, the size of body text, and stands out by weight
// alone.
QFont EditorStyle::heading(int level) const {
  switch (level) {
  case 1:
    return VelmoFonts::inter(28, QFont::DemiBold, -0.3);
  case 2:
    return VelmoFonts::inter(22, QFont::DemiBold, -0.3);
  case 3:
    return VelmoFonts::inter(18, QFont::DemiBold, -0.3);
  default:
    return VelmoFonts::inter(16, QFont::DemiBold, -0.3);
  }
}

// maxContentWidth and baseLineHeight are not set here and keep the defaults of the struct.
EditorStyle buildEditorStyle(qreal pageMargin) {
  using colors::argb;
  EditorStyle style;
  style.pageMargin = pageMargin;
  style.caret = argb(colors::kRose);
  style.selection = argb(0x4DC21E4A);
  style.text = argb(colors::kText);
  style.secondaryText = argb(colors::kTextSecondary);
  style.placeholder = argb(colors::kHint);
  style.link = argb(colors::kRose);
  style.inlineCodeText = argb(colors::kPalePink);
  style.inlineCodeBackground = argb(0x26FFFFFF);
  style.base = VelmoFonts::inter(16);
  style.code = VelmoFonts::monospace(13.5);
  style.inlineCode = VelmoFonts::monospace(14);
  return style;
}

} // namespace velmo
