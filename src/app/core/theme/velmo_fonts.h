#pragma once

#include <QFont>
#include <algorithm>

namespace velmo {

// The embedded typefaces: "Inter" for all text, Material Icons for glyph icons, and the monospace face of code.
class VelmoFonts {
public:
  static inline const QString kFamily = QStringLiteral("Inter");

  // Registers the embedded font files with the application's font database; later calls do nothing.
  // Needs a QGuiApplication.
  static void ensureRegistered();

  // Inter at a pixel size of the design, grown or shrunk by the text size setting; `letterSpacing` in pixels.
  static QFont inter(qreal pixelSize, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0);
  // The text size setting as a factor (1 at 100 %).
  static qreal textScale();
  // A length of the design that holds text (a line height, a row that holds one line), at the text size.
  static int scaled(qreal designPixels);
  // The same, never below the design (a row or control height: larger text grows it, smaller leaves it).
  static int grown(int designPixels) { return std::max(designPixels, scaled(designPixels)); }
  static QFont icons(qreal pixelSize);
  // "Cascadia Mono", then "Consolas", then the system's fixed-pitch face.
  static QFont monospace(qreal pixelSize);
};

} // namespace velmo
