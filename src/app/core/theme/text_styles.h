#pragma once

#include <QColor>
#include <QFont>

namespace velmo {

// One entry of the type scale: the font, its default colour and the line height (pixels) used for layout.
struct TextStyle {
  QFont font;
  QColor color;
  qreal lineHeight = 0;
  // The sizes of the design (at 100 %), from which `font` and `lineHeight` follow the text size setting.
  qreal designPixelSize = 0;
  qreal designLineHeight = 0;

  // The same style at the text size now set.
  TextStyle atCurrentTextSize() const;
  // The same style with another design font size.
  TextStyle resized(qreal designPixels) const;

  TextStyle withColor(const QColor& c) const {
    TextStyle copy = *this;
    copy.color = c;
    return copy;
  }
};

// The kit's type scale, all in Inter.
class TextStyles {
public:
  static TextStyle body();     // 15 regular, line 22
  static TextStyle label();    // 15 semibold
  static TextStyle title();    // 20 semibold, spacing -0.2, line 26
  static TextStyle caption();  // 13 regular muted, line 18
  static TextStyle overline(); // 11 medium, spacing 1.76, line 14, muted
};

} // namespace velmo
