/*
 * Builds the type scale from design sizes. Each style keeps those sizes beside the scaled font and
 * line height, so a stored style can be recomputed later without rounding errors adding up.
 */
#include "core/theme/text_styles.h"

#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"

namespace velmo {

using colors::argb;

namespace {

TextStyle style(qreal pixelSize, QFont::Weight weight, qreal letterSpacing, QRgb color, qreal lineHeight) {
  return {VelmoFonts::inter(pixelSize, weight, letterSpacing), argb(color), qreal(VelmoFonts::scaled(lineHeight)),
          pixelSize, lineHeight};
}

} // namespace

TextStyle TextStyle::atCurrentTextSize() const {
  TextStyle copy = *this;
  // A size of 0 marks a style not built from the design, whose own value is kept. At a factor of
  // 1.2, body goes from 15/22 to 18/26.
  if (designPixelSize > 0) copy.font.setPixelSize(VelmoFonts::scaled(designPixelSize));
  if (designLineHeight > 0) copy.lineHeight = VelmoFonts::scaled(designLineHeight);
  return copy;
}

TextStyle TextStyle::resized(qreal designPixels) const {
  TextStyle copy = *this;
  // Only the font size changes; the line height stays that of the original style.
  copy.designPixelSize = designPixels;
  copy.font.setPixelSize(VelmoFonts::scaled(designPixels));
  return copy;
}

TextStyle TextStyles::body() {
  return style(15, QFont::Normal, 0, colors::kText, 22);
}

TextStyle TextStyles::label() {
  return style(15, QFont::DemiBold, 0, colors::kText, 20);
}

TextStyle TextStyles::title() {
  return style(20, QFont::DemiBold, -0.2, colors::kText, 26);
}

TextStyle TextStyles::caption() {
  return style(13, QFont::Normal, 0, colors::kTextMuted, 18);
}

TextStyle TextStyles::overline() {
  return style(11, QFont::Medium, 1.76, colors::kTextMuted, 14);
}

} // namespace velmo
