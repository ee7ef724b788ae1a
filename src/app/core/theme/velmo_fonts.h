#pragma once

#include <QFont>

namespace velmo {

// The embedded typefaces: "Inter" for all text, Material Icons for glyph icons, and the monospace face of code.
class VelmoFonts {
public:
  static inline const QString kFamily = QStringLiteral("Inter");

  // Registers the embedded font files with the application's font database; later calls do nothing.
  // Needs a QGuiApplication.
  static void ensureRegistered();

  // Inter at a pixel size and weight; `letterSpacing` in pixels.
  static QFont inter(qreal pixelSize, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0);
  static QFont icons(qreal pixelSize);
  // "Cascadia Mono", then "Consolas", then the system's fixed-pitch face.
  static QFont monospace(qreal pixelSize);
};

} // namespace velmo
