#pragma once

#include <QGuiApplication>

namespace velmo::test {

// QTextDocument layouts need a QGuiApplication; tests run on the offscreen platform.
inline void ensureGuiApp() {
  if (QGuiApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "editor-tests";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Lives until the process ends; destroying it during static destruction is not safe.
  static auto* app = new QGuiApplication(argc, argv);
  (void)app;
}

}  // namespace velmo::test
