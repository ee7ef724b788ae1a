#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

namespace velmo::test {

// The process-wide QCoreApplication the coroutine tests need (gtest_main does not create one).
inline void ensureApp() {
  static int argc = 1;
  static char name[] = "crypto-tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) {
    static QCoreApplication app(argc, argv);
  }
}

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error, bool& done,
                      QEventLoop& loop) {
  try {
    value.emplace(co_await task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}
} // namespace detail

// Runs the event loop until task finishes; returns its value or rethrows its exception here.
template <typename T> T runTask(QCoro::Task<T> task) {
  ensureApp();
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  QEventLoop loop;
  detail::capture(std::move(task), value, error, done, loop);
  if (!done) {
    loop.exec();
  }
  if (error) {
    std::rethrow_exception(error);
  }
  return std::move(*value);
}

} // namespace velmo::test
