#pragma once

#include "core/settings/app_settings.h"
#include "core/theme/velmo_theme.h"
#include "integration/session/session_fixture.h"
#include "support/test_application.h"

#include <QApplication>

namespace velmo::test {

// Sessions against the suite's service, shown in real windows, in English.
class ScreenTest : public SessionTest {
protected:
  static void SetUpTestSuite() {
    if (QApplication::instance() == nullptr) {
      applyVelmoTheme(static_cast<QApplication&>(testApplication<QApplication>()));
    }
    SessionTest::SetUpTestSuite();
    AppSettings::instance().setLocale(QStringLiteral("en"));
  }
};

} // namespace velmo::test
