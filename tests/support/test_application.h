#pragma once

#include <QCoreApplication>

namespace velmo::test {

// The one application object of a test program (gtest_main makes none), created on first use as an `App`:
// QCoreApplication, or QGuiApplication / QApplication by a caller that includes their header. Never destroyed: one
// torn down by exit handlers outlives Qt's own thread storage. Once one exists, it is what every caller gets.
template <typename App = QCoreApplication> QCoreApplication& testApplication() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
  static int argc = 1;
  static char name[] = "velmo-tests";
  static char* argv[] = {name, nullptr};
  return *new App(argc, argv);
}

} // namespace velmo::test
