#pragma once

#include <QColor>
#include <QRgb>

// The one palette of the application: dark wine-red translucent surfaces on a near-black background.
// Values are ARGB (0xAARRGGBB).
namespace velmo::colors {

inline constexpr QRgb kWine = 0xFFC21E4A;
inline constexpr QRgb kBrightWine = 0xFFD42A5C;
inline constexpr QRgb kRose = 0xFFE0587E;
inline constexpr QRgb kDeepWine = 0xFF6B0A22;
inline constexpr QRgb kDeepWine2 = 0xFF7A0E2E;
inline constexpr QRgb kPalePink = 0xFFFFC2D1;
inline constexpr QRgb kText = 0xFFF5E6EA;
inline constexpr QRgb kTextSecondary = 0x99F5E6EA;
inline constexpr QRgb kTextMuted = 0x8CF5E6EA;
inline constexpr QRgb kDanger = 0xFFFF4D6D;
inline constexpr QRgb kWarning = 0xFFF5B85B;
inline constexpr QRgb kSuccess = 0xFF4ADE80;
inline constexpr QRgb kBackground = 0xFF0A0004;
inline constexpr QRgb kSurface = 0xFF1A0008;
inline constexpr QRgb kSurface2 = 0xFF2A0010;

inline constexpr QRgb kOutline = 0x1FFFFFFF; // white at 12 %
inline constexpr QRgb kHover = 0x0FFFFFFF;   // hover fill and dividers
inline constexpr QRgb kDivider = 0x0FFFFFFF;
inline constexpr QRgb kSelection = 0x55C21E4A; // selected text
inline constexpr QRgb kPopup = 0xF21A0008;     // tooltips, menus, toasts
inline constexpr QRgb kFieldFill = 0x0DFFFFFF;
// Placeholder (hint) text, as strong as muted text: fainter than that it falls below the AA contrast ratio.
inline constexpr QRgb kHint = 0x8CF5E6EA;
inline constexpr QRgb kTrack = 0x14FFFFFF; // progress and toggle tracks

// A colour from an ARGB constant; QColor(QRgb) would drop the alpha channel.
inline QColor argb(QRgb value) {
  return QColor::fromRgba(value);
}

// The same colour with its alpha replaced by `opacity` (0..1) of full.
inline QColor withOpacity(QRgb value, qreal opacity) {
  QColor c = QColor::fromRgba(value);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

} // namespace velmo::colors
