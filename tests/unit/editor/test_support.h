#pragma once

#include <QGuiApplication>
#include <QString>
#include <ostream>

// gtest prints QStrings as text instead of bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace velmo::test {

// QTextDocument layouts and QCoro event loops need an application object; tests run on the offscreen platform.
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

} // namespace velmo::test
