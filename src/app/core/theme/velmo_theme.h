#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

namespace velmo {

// The dark theme of the application: palette, "Inter" for all text and the style sheet of the standard widgets
// (tooltips, scroll bars, check boxes, radio buttons, menus, text fields, progress bars, dividers).
struct VelmoTheme {
  QPalette palette;
  QFont font;
  QString styleSheet;
};

VelmoTheme buildVelmoTheme();

// Installs the theme and the application style application-wide (registering the embedded fonts first).
void applyVelmoTheme(QApplication& app);

} // namespace velmo
