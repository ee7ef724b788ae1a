/*
 * Loads the embedded fonts once and hands out QFont objects in pixel sizes. The functions that
 * return a font trigger the registration themselves, so callers need no set-up call. Only inter()
 * applies the text size setting; icons() and monospace() take the size as given.
 */
#include "core/theme/velmo_fonts.h"

#include "core/settings/app_settings.h"

#include <QFontDatabase>
#include <QStringList>
#include <cmath>

namespace velmo {

namespace {

const QString kIconFamily = QStringLiteral("Material Icons");

QString registerAll() {
  const QStringList files = {
      QStringLiteral("Inter-Light.otf"),  QStringLiteral("Inter-Regular.otf"),
      QStringLiteral("Inter-Medium.otf"), QStringLiteral("Inter-SemiBold.otf"),
      QStringLiteral("Inter-Bold.otf"),   QStringLiteral("MaterialIcons-Regular.ttf"),
  };
  // Fallback name, used if the icon file fails to load or reports no family.
  QString iconFamily = kIconFamily;
  for (const QString& file : files) {
    const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/velmo/fonts/") + file);
    if (id >= 0 && file.startsWith(QLatin1String("Material"))) {
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) {
        iconFamily = families.first();
      }
    }
  }
  return iconFamily;
}

const QString& iconFamily() {
  // A function-local static: registration runs on the first call, and its result is reused
  // afterwards.
  static const QString family = registerAll();
  return family;
}

} // namespace

void VelmoFonts::ensureRegistered() {
  (void)iconFamily();
}

qreal VelmoFonts::textScale() {
  return AppSettings::instance().textSize() / 100.0;
}

int VelmoFonts::scaled(qreal designPixels) {
  // Rounds to the nearest whole pixel, as setPixelSize takes an int: 15 at a factor of 1.25 is
  // 18.75, giving 19.
  return static_cast<int>(std::lround(designPixels * textScale()));
}

QFont VelmoFonts::inter(qreal pixelSize, QFont::Weight weight, qreal letterSpacing) {
  ensureRegistered();
  QFont font(kFamily);
  font.setPixelSize(scaled(pixelSize));
  font.setWeight(weight);
  font.setHintingPreference(QFont::PreferNoHinting);
  if (letterSpacing != 0) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  }
  return font;
}

QFont VelmoFonts::icons(qreal pixelSize) {
  QFont font(iconFamily());
  font.setPixelSize(qRound(pixelSize));
  // Without this, a code missing from the icon font could be drawn with a glyph from another font.
  font.setStyleStrategy(QFont::NoFontMerging);
  return font;
}

QFont VelmoFonts::monospace(qreal pixelSize) {
  ensureRegistered();
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setFamilies({QStringLiteral("Cascadia Mono"), QStringLiteral("Consolas"), font.family()});
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(qRound(pixelSize));
  return font;
}

} // namespace velmo
