#pragma once

#include "core/theme/text_styles.h"
#include "core/theme/velmo_fonts.h"

#include <QFont>

namespace velmo {

// Measures shared by the painted rows of the note list.
inline constexpr int kTilePad = 12;
inline constexpr int kTileRadius = 12;

// The small muted line of a row: a note's preview, a found task's fragment, a note's age.
inline QFont tileSmallFont() {
  QFont font = TextStyles::caption().font;
  font.setPixelSize(VelmoFonts::scaled(12));
  return font;
}

} // namespace velmo
