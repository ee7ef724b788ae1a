#include "app_entry.h"

#include "core/l10n/app_settings.h"
#include "core/system/app_paths.h"

#include <QColor>
#include <QCursor>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPalette>
#include <QScreen>
#include <cstdio>
#include <exception>

namespace velmo {
namespace {

constexpr QSize kWindowSize(1280, 820);
constexpr QSize kMinimumWindowSize(380, 560);
constexpr QColor kWindowBackground(0x0A, 0x00, 0x04);

// Runs one start-up step. A failure ends start-up: the reason goes to standard error and the host exits with 1.
template <typename Step>
bool startupStep(const char* what, Step&& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "VelmoNotes: cannot %s: %s\n", what, e.what());
  } catch (...) {
    std::fprintf(stderr, "VelmoNotes: cannot %s\n", what);
  }
  std::fflush(stderr);
  return false;
}

// The display under the mouse cursor, else the primary one.
QScreen* startScreen() {
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  return screen ? screen : QGuiApplication::primaryScreen();
}

void prepareWindow(QMainWindow& window) {
  window.setWindowTitle(QStringLiteral("VelmoNotes"));
  window.setMinimumSize(kMinimumWindowSize);
  window.resize(kWindowSize);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, kWindowBackground);
  window.setPalette(palette);
  window.setAutoFillBackground(true);
  if (const QScreen* screen = startScreen()) {
    const QRect area = screen->availableGeometry();
    window.move(area.center() - QPoint(kWindowSize.width() / 2, kWindowSize.height() / 2));
  }
}

}  // namespace

bool startApp(QMainWindow& window, const QStringList& /*arguments*/) {
  // The host has created the QApplication before calling in, so the UI binding is ready.
  if (!startupStep("prepare the data directory", [] { AppPaths::init(); })) return false;
  AppSettings::instance().load();

  prepareWindow(window);
  window.show();
  window.raise();
  window.activateWindow();
  return true;
}

}  // namespace velmo
