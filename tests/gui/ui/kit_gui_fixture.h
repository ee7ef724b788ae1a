#pragma once

#include "core/theme/velmo_theme.h"
#include "support/test_application.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace velmo::testing {

// One themed QApplication for the whole test program (offscreen).
class KitGuiTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (QApplication::instance() == nullptr) {
      applyVelmoTheme(static_cast<QApplication&>(test::testApplication<QApplication>()));
    }
  }

  // Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held.
  static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
  }
};

} // namespace velmo::testing
