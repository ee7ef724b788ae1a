#pragma once

#include <QGuiApplication>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <ostream>
#include <utility>

// gtest prints QStrings as text instead of bytes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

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

template <typename T>
QCoro::Task<std::pair<std::optional<T>, std::exception_ptr>> captured(QCoro::Task<T> task) {
  try {
    co_return std::make_pair(std::optional<T>(co_await std::move(task)), std::exception_ptr());
  } catch (...) {
    co_return std::make_pair(std::optional<T>(), std::current_exception());
  }
}

// Runs a task to its end and rethrows its failure (QCoro::waitFor does not return when the task throws).
template <typename T>
T runTask(QCoro::Task<T> task) {
  auto [value, error] = QCoro::waitFor(captured(std::move(task)));
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

}  // namespace velmo::test
