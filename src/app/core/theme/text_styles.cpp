#include "core/theme/text_styles.h"

#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"

namespace velmo {

using colors::argb;

TextStyle TextStyles::body() {
  return {VelmoFonts::inter(15), argb(colors::kText), qreal(VelmoFonts::scaled(22))};
}

TextStyle TextStyles::label() {
  return {VelmoFonts::inter(15, QFont::DemiBold), argb(colors::kText), qreal(VelmoFonts::scaled(20))};
}

TextStyle TextStyles::title() {
  return {VelmoFonts::inter(20, QFont::DemiBold, -0.2), argb(colors::kText), qreal(VelmoFonts::scaled(26))};
}

TextStyle TextStyles::caption() {
  return {VelmoFonts::inter(13), argb(colors::kTextMuted), qreal(VelmoFonts::scaled(18))};
}

TextStyle TextStyles::overline() {
  return {VelmoFonts::inter(11, QFont::Medium, 1.76), argb(colors::kTextMuted), qreal(VelmoFonts::scaled(14))};
}

} // namespace velmo
