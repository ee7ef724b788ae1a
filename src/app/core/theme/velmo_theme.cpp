/*
 * Turns the colour constants and the text size setting into a palette, a font and a style sheet,
 * and installs them on the application. buildVelmoTheme only computes these values;
 * applyVelmoTheme sets them along with the style, then listens for settings changes. When the text
 * size differs from the one last applied, the fonts and style sheet are built and set again. The
 * size in use is kept as a property on the application object, which also tells a repeated call
 * that the listener already exists.
 */
#include "core/theme/velmo_theme.h"

#include "core/settings/app_settings.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/theme/velmo_style.h"

#include <QApplication>
#include <QRegularExpression>
#include <QToolTip>

namespace velmo {

using colors::argb;

namespace {

QPalette buildPalette() {
  QPalette p;
  const QColor text = argb(colors::kText);
  const QColor background = argb(colors::kBackground);
  const QColor surface = argb(colors::kSurface);
  // Every role is set for all three groups, so an inactive window looks the same as the active
  // one.
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    p.setColor(group, QPalette::Window, background);
    p.setColor(group, QPalette::WindowText, text);
    p.setColor(group, QPalette::Base, background);
    p.setColor(group, QPalette::AlternateBase, surface);
    p.setColor(group, QPalette::Text, text);
    p.setColor(group, QPalette::BrightText, Qt::white);
    p.setColor(group, QPalette::Button, surface);
    p.setColor(group, QPalette::ButtonText, text);
    p.setColor(group, QPalette::Highlight, argb(colors::kSelection));
    p.setColor(group, QPalette::HighlightedText, text);
    p.setColor(group, QPalette::ToolTipBase, argb(colors::kPopup));
    p.setColor(group, QPalette::ToolTipText, text);
    p.setColor(group, QPalette::PlaceholderText, argb(colors::kHint));
    p.setColor(group, QPalette::Link, argb(colors::kRose));
    p.setColor(group, QPalette::LinkVisited, argb(colors::kRose));
    p.setColor(group, QPalette::Light, argb(0x1FFFFFFF));
    p.setColor(group, QPalette::Midlight, argb(0x14FFFFFF));
    p.setColor(group, QPalette::Mid, argb(colors::kDivider));
    p.setColor(group, QPalette::Dark, Qt::black);
    p.setColor(group, QPalette::Shadow, Qt::black);
  }
  // Must follow the loop, which has just given the disabled group the full text colour.
  p.setColor(QPalette::Disabled, QPalette::Text, argb(colors::kHint));
  p.setColor(QPalette::Disabled, QPalette::WindowText, argb(colors::kHint));
  p.setColor(QPalette::Disabled, QPalette::ButtonText, argb(colors::kHint));
  return p;
}

// Style-sheet colours are written as rgba() because not every parser path accepts #AARRGGBB.
QString css(QRgb value) {
  // The alpha is written on the 0 to 255 scale, not as a fraction: 0x1FFFFFFF becomes
  // rgba(255,255,255,31).
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(qRed(value)).arg(qGreen(value)).arg(qBlue(value)).arg(qAlpha(value));
}

// Works in two passes over a template: first the @names are replaced by colours, then the font
// sizes are scaled. Paddings, radii and other lengths stay at their design values whatever the
// text size.
QString buildStyleSheet() {
  QString s = QStringLiteral(R"(
QToolTip { background-color: @popup; color: @text; border: 1px solid @outline; border-radius: 10px;
  padding: 6px 10px; font-family: "Inter"; font-size: 13px; font-weight: 400; }
QScrollBar:vertical { background: transparent; width: 6px; margin: 2px 0; border: none; }
QScrollBar:horizontal { background: transparent; height: 6px; margin: 0 2px; border: none; }
QScrollBar::handle:vertical { background: @thumb; border-radius: 3px; min-height: 28px; }
QScrollBar::handle:horizontal { background: @thumb; border-radius: 3px; min-width: 28px; }
QScrollBar::handle:hover { background: @thumbHover; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QAbstractScrollArea::corner { background: transparent; }
QMenu { background-color: @popup; color: @text; border: 1px solid @outline; border-radius: 14px; padding: 6px;
  font-family: "Inter"; font-size: 15px; }
QMenu::item { padding: 8px 18px 8px 12px; border-radius: 9px; background: transparent; }
QMenu::item:selected { background: @hover; }
QMenu::item:disabled { color: @hint; }
QMenu::icon { padding-left: 6px; }
QMenu::separator { height: 1px; background: @divider; margin: 5px 8px; }
QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox {
  background-color: @field; color: @text; border: 1px solid @outline; border-radius: 14px;
  padding: 11px 13px; font-family: "Inter"; font-size: 15px;
  selection-background-color: @selection; selection-color: @text; }
QTextEdit, QPlainTextEdit { padding: 6px 8px; }
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus {
  border: 1px solid @rose; }
QLineEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled { color: @hint; }
QComboBox::drop-down { border: none; width: 28px; }
QComboBox QAbstractItemView { background-color: @popup; color: @text; border: 1px solid @outline;
  selection-background-color: @hover; outline: none; }
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { width: 0; border: none; }
QProgressBar { background-color: @track; border: none; border-radius: 2px; max-height: 4px; min-height: 4px;
  color: transparent; text-align: center; }
QProgressBar::chunk { background-color: @wine; border-radius: 2px; }
QFrame[frameShape="4"], QFrame[frameShape="5"] { background-color: @divider; border: none;
  min-width: 1px; min-height: 1px; }
QFrame[frameShape="4"] { max-height: 1px; }
QFrame[frameShape="5"] { max-width: 1px; }
QCheckBox, QRadioButton { color: @text; spacing: 10px; font-family: "Inter"; font-size: 15px; }
QCheckBox:disabled, QRadioButton:disabled { color: @hint; }
QCalendarWidget QWidget { alternate-background-color: transparent; }
QCalendarWidget QAbstractItemView { background-color: @surface; color: @text; selection-background-color: @wine;
  selection-color: white; outline: none; }
QCalendarWidget QAbstractItemView:disabled { color: @hint; }
QCalendarWidget #qt_calendar_navigationbar { background-color: transparent; }
QCalendarWidget QToolButton { color: @text; background: transparent; border: none; border-radius: 10px;
  padding: 6px 10px; font-family: "Inter"; font-size: 15px; font-weight: 600; }
QCalendarWidget QToolButton:hover { background: @hover; }
QCalendarWidget QMenu { font-size: 15px; }
)");
  // Order matters, because replacement is plain text search: a name that begins with another must
  // come before it. If @thumb went first, @thumbHover would turn into a colour followed by
  // "Hover", which is not a valid value. A new name in the template also needs an entry here, or
  // it stays in the sheet unreplaced.
  const std::pair<const char*, QRgb> colours[] = {
      {"@popup", colors::kPopup},         {"@text", colors::kText},       {"@outline", colors::kOutline},
      {"@thumbHover", 0x59F5E6EA},        {"@thumb", 0x33F5E6EA},         {"@hover", colors::kHover},
      {"@hint", colors::kHint},           {"@divider", colors::kDivider}, {"@field", colors::kFieldFill},
      {"@selection", colors::kSelection}, {"@rose", colors::kRose},       {"@track", colors::kTrack},
      {"@wine", colors::kWine},           {"@surface", colors::kSurface},
  };
  for (const auto& [name, value] : colours) {
    s.replace(QLatin1String(name), css(value));
  }
  // Text in the style sheet follows the text size setting like the rest.
  static const QRegularExpression fontSize(QStringLiteral("font-size: (\\d+)px"));
  // The result is assembled in a separate string, because the matches hold positions in s that
  // editing it would shift.
  QString sized;
  qsizetype at = 0;
  // Copies the text between matches unchanged and rewrites each match: at a factor of 1.2,
  // "font-size: 13px" becomes "font-size: 16px" (15.6 rounded). The pattern wants one space and a
  // whole number, so a size written as "13.5px" would not be scaled.
  for (const QRegularExpressionMatch& match : fontSize.globalMatch(s)) {
    sized += s.mid(at, match.capturedStart() - at);
    sized += QStringLiteral("font-size: %1px").arg(VelmoFonts::scaled(match.captured(1).toInt()));
    at = match.capturedEnd();
  }
  // The rest after the last match; with no match at all, this is the whole sheet.
  sized += s.mid(at);
  return sized;
}

} // namespace

VelmoTheme buildVelmoTheme() {
  VelmoFonts::ensureRegistered();
  VelmoTheme theme;
  theme.palette = buildPalette();
  // The same design size as TextStyles::body, so toolkit texts without a font of their own match
  // the kit's.
  theme.font = VelmoFonts::inter(15);
  theme.styleSheet = buildStyleSheet();
  return theme;
}

void applyVelmoTheme(QApplication& app) {
  const VelmoTheme theme = buildVelmoTheme();
  QApplication::setStyle(new VelmoStyle); // the application takes ownership
  QApplication::setPalette(theme.palette);
  // Tooltips keep their own palette and font, separate from the application's, so both are set
  // explicitly.
  QToolTip::setPalette(theme.palette);
  QApplication::setFont(theme.font);
  QToolTip::setFont(VelmoFonts::inter(13));
  app.setStyleSheet(theme.styleSheet);
  app.setEffectEnabled(Qt::UI_AnimateTooltip, false);
  // A new text size restyles the toolkit's own texts (fields, menus, tooltips); the screens rebuild themselves.
  // The application remembers the size it is styled for, and listens once.
  static constexpr char kStyledTextSize[] = "velmoStyledTextSize";
  // Has to be read before the property is written below. On the first call the property does not
  // exist, so this is false and the connection is made; on later calls it is true, and a second
  // connection, which would restyle twice per change, is avoided.
  const bool listening = app.property(kStyledTextSize).isValid();
  app.setProperty(kStyledTextSize, AppSettings::instance().textSize());
  if (listening) return;
  // Passing the application as context object ends the connection when it is destroyed, so the
  // captured reference is not used after that.
  QObject::connect(&AppSettings::instance(), &AppSettings::changed, &app, [&app] {
    const int size = AppSettings::instance().textSize();
    // The signal can arrive without a new text size; rebuilding the sheet and restyling the
    // widgets is skipped then.
    if (app.property(kStyledTextSize).toInt() == size) return;
    // Stored before the restyling, so a further signal arriving during it with the same size
    // returns at once.
    app.setProperty(kStyledTextSize, size);
    const VelmoTheme theme = buildVelmoTheme();
    // Style and palette are left alone here, since neither depends on the text size.
    QApplication::setFont(theme.font);
    QToolTip::setFont(VelmoFonts::inter(13));
    app.setStyleSheet(theme.styleSheet);
  });
}

} // namespace velmo
