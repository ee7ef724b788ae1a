#pragma once

#include "support/test_application.h"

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
  qputenv("QT_QPA_PLATFORM", "offscreen");
  testApplication<QGuiApplication>();
}

} // namespace velmo::test
