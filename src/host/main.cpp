#include "app_entry.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <cstdio>
#include <exception>

#ifdef _WIN32
#include "host/command_line.h"
#include "host/win32_console.h"
#include "host/win32_title_bar.h"
#endif

namespace {

// What the application receives: the command-line arguments after the program path, taken from the
// system's own UTF-16 command line on Windows.
QStringList applicationArguments() {
#ifdef _WIN32
  QStringList arguments;
  for (const std::string& argument : velmo::processApplicationArguments()) {
    arguments << QString::fromStdString(argument);
  }
  return arguments;
#else
  return QCoreApplication::arguments().mid(1);
#endif
}

#ifdef _WIN32
// Makes the title bar follow the system's app theme from the moment the native window exists (so before it is
// first shown), and again for a native window Qt creates anew.
class TitleBarThemeHook : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WinIdChange) {
      if (const WId id = static_cast<QWidget*>(watched)->internalWinId()) {
        velmo::followSystemTitleBarTheme(reinterpret_cast<HWND>(id));
      }
    }
    return false;
  }
};
#endif

} // namespace

int main(int argc, char* argv[]) {
#ifdef _WIN32
  velmo::attachConsoleOfParent();
#endif
  try {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VelmoNotes"));
    // The desktop entry's name: the desktop matches the window to it (icon, grouping).
    QGuiApplication::setDesktopFileName(QStringLiteral("velmonotes"));
    QMainWindow window;
#ifdef _WIN32
    window.installEventFilter(new TitleBarThemeHook(&window));
#endif
    if (!velmo::startApp(window, applicationArguments())) return 1;
    return QApplication::exec();
  } catch (const std::exception& error) {
    // The window or the interface could not be built.
    std::fprintf(stderr, "VelmoNotes could not start: %s\n", error.what());
    return 1;
  }
}
