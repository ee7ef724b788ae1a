// The palette's text colours against the backgrounds they are drawn on: each pair reaches the WCAG AA ratio for
// body text (4.5 : 1). Translucent colours are laid over what lies beneath them, as the screen shows them.

#include "core/theme/velmo_colors.h"
#include "core/ui/v_badge.h"

#include <QColor>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace velmo {
namespace {

using namespace colors;

// `top` painted over the opaque `below`.
QColor over(const QColor& top, const QColor& below) {
  const qreal a = top.alphaF();
  return QColor::fromRgbF(static_cast<float>(top.redF() * a + below.redF() * (1 - a)),
                          static_cast<float>(top.greenF() * a + below.greenF() * (1 - a)),
                          static_cast<float>(top.blueF() * a + below.blueF() * (1 - a)));
}

// WCAG relative luminance of an opaque colour.
qreal luminance(const QColor& c) {
  const auto channel = [](qreal v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

qreal contrast(const QColor& a, const QColor& b) {
  const qreal la = luminance(a);
  const qreal lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Pair {
  const char* what;
  QColor text;
  std::vector<QColor> layers; // from the bottom (opaque) up to the surface right under the text
};

QColor surfaceOf(const std::vector<QColor>& layers) {
  QColor surface = layers.front();
  for (std::size_t i = 1; i < layers.size(); ++i)
    surface = over(layers[i], surface);
  return surface;
}

TEST(TextContrast, EveryTextColourReachesAaOnItsBackgrounds) {
  const QColor background = argb(kBackground);
  const std::vector<std::vector<QColor>> surfaces = {
      {background},                        // the page
      {argb(kSurface)},                    // dark wine surfaces
      {argb(kSurface2)},                   // the lightest surface, top left of the obsidian background
      {background, argb(kPopup)},          // menus, tooltips, toasts
      {background, argb(0xD91A0008)},      // a dialog panel (the barrier beneath only darkens it)
      {argb(kSurface2), argb(kFieldFill)}, // a text field on the lightest surface
      {argb(kSurface2), argb(kHover)},     // a hovered row
  };
  std::vector<Pair> pairs;
  for (const auto& [what, text] : std::vector<std::pair<const char*, QRgb>>{{"text", kText},
                                                                            {"secondary text", kTextSecondary},
                                                                            {"muted text", kTextMuted},
                                                                            {"hint text", kHint},
                                                                            {"rose", kRose},
                                                                            {"danger", kDanger},
                                                                            {"warning", kWarning},
                                                                            {"success", kSuccess}}) {
    for (const auto& layers : surfaces)
      pairs.push_back({what, argb(text), layers});
  }
  // Labels on their own fills.
  pairs.push_back({"primary button label", Qt::white, {argb(kWine)}});
  pairs.push_back({"primary button label (dark end)", Qt::white, {argb(kDeepWine)}});
  pairs.push_back({"danger button label", argb(0xFFFFB3C0), {argb(kSurface2), argb(0x33FF4D6D)}});
  pairs.push_back({"selected row label", argb(kText), {argb(kSurface2), withOpacity(kWine, 0.22)}});
  pairs.push_back({"selected segment label", argb(kText), {argb(kSurface2), argb(0x38C21E4A)}});
  for (const VBadgeTone tone : {VBadgeTone::neutral, VBadgeTone::wine, VBadgeTone::warning, VBadgeTone::danger}) {
    const ToneColors colours = toneColors(tone);
    pairs.push_back({"badge", colours.foreground, {argb(kSurface2), colours.background}});
  }

  for (const Pair& pair : pairs) {
    const QColor surface = surfaceOf(pair.layers);
    const QColor shown = over(pair.text, surface);
    EXPECT_GE(contrast(shown, surface), 4.5)
        << pair.what << " " << qPrintable(pair.text.name(QColor::HexArgb)) << " on " << qPrintable(surface.name())
        << ": " << contrast(shown, surface);
  }
}

TEST(TextContrast, TheRatioMatchesKnownValues) {
  EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(contrast(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
  EXPECT_EQ(over(QColor::fromRgba(0x80FFFFFF), Qt::black).red(), 128);
}

} // namespace
} // namespace velmo
