/*
 * Checks that the embedded text and icon fonts are really usable and that icon names map to the
 * expected glyphs. The shared fixture applies the theme before the first test runs, and the tests
 * then query Qt's font classes.
 */
#include "core/theme/material_icon.h"
#include "core/theme/velmo_fonts.h"
#include "kit_gui_fixture.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>

namespace velmo {
namespace {

class ThemeTest : public testing::KitGuiTest {};

// The typefaces come from resources compiled into the program, not from whatever the system has installed.
TEST_F(ThemeTest, EmbeddedFontsAreRegistered) {
  for (const QFont::Weight weight : {QFont::Light, QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
    // QFontInfo reports the family Qt actually matched, while QFont would just repeat the
    // requested name and hide a fallback.
    const QFontInfo info(VelmoFonts::inter(15, weight));
    EXPECT_EQ(info.family(), QStringLiteral("Inter")) << weight;
  }
  const QFont icons = VelmoFonts::icons(18);
  EXPECT_TRUE(QFontDatabase::families().contains(icons.family())) << icons.family().toStdString();
  EXPECT_TRUE(QFontMetricsF(icons).inFont(QChar(icons::kSearch.code)));
  EXPECT_TRUE(QFontMetricsF(icons).inFont(QChar(icons::kWarning.code)));
}

TEST_F(ThemeTest, IconNamesResolveToTheirCodePoints) {
  const std::pair<const char*, Icon> cases[] = {
      {"search", icons::kSearch},         {"check_circle", icons::kCheckCircle},
      {"error", icons::kError},           {"info_outline", icons::kInfoOutline},
      {"warning_amber", icons::kWarning}, {"folder_open", icons::kFolderOpen},
  };
  for (const auto& [name, icon] : cases) {
    EXPECT_EQ(Icon::named(QString::fromLatin1(name)), icon) << name;
  }
  // An unknown name gives a null icon, which callers can detect, instead of some other glyph.
  EXPECT_TRUE(Icon::named(QStringLiteral("no_such_icon")).isNull());
}

} // namespace
} // namespace velmo
