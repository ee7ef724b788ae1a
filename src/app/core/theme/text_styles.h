#pragma once

#include <QColor>
#include <QFont>

namespace velmo {

// One entry of the type scale: the font, its default colour and the line height (pixels) used for layout.
struct TextStyle {
  QFont font;
  QColor color;
  qreal lineHeight = 0;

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
