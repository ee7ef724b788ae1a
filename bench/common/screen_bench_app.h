#pragma once

// What every screen benchmark starts with: a themed Qt application (offscreen unless QT_QPA_PLATFORM says
// otherwise), a data folder of its own and English texts; and keys sent the way the keyboard sends them.

#include "core/settings/app_settings.h"
#include "core/system/app_paths.h"
#include "core/theme/velmo_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

namespace velmo::bench {

class ScreenBenchApp {
public:
  ScreenBenchApp(int& argc, char** argv) : app_(offscreenByDefault(argc), argv) {
    applyVelmoTheme(app_);
    AppPaths::initAt(dataDir_.path());
    AppSettings::instance().setLocale(QStringLiteral("en"));
  }

private:
  static int& offscreenByDefault(int& argc) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
  }

  QApplication app_;
  QTemporaryDir dataDir_;
};

// One key pressed and released on `target`.
inline void press(QWidget& target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  const QString& text = {}) {
  QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(&target, &down);
  QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(&target, &up);
}

} // namespace velmo::bench
