#pragma once

#include "support/test_application.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <type_traits>

namespace velmo::test {

// A QCoreApplication for the whole test process, created on first use (gtest_main does not make one).
inline QCoreApplication& ensureQtApp() {
  return testApplication();
}

namespace detail {

template <typename T>
QCoro::Task<> collect(QCoro::Task<T>& task, std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>& value,
                      std::exception_ptr& error, bool& done, QEventLoop& loop) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      value = true;
    } else {
      value = co_await task;
    }
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}

} // namespace detail

// Runs the event loop until the task ends and returns its value or rethrows its exception. (QCoro::waitFor
// never returns when the task throws.) A task still running after `limit` fails the test with an exception.
template <typename T> T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  ensureQtApp();
  QEventLoop loop;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
  bool done = false;
  auto collector = detail::collect<T>(task, value, error, done, loop);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(limit);
  if (!done) loop.exec();
  if (!done) throw std::runtime_error("awaitTask: the task did not finish in time");
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

// Spins the event loop until `condition` holds or `limit` passes; returns whether it held.
template <typename Condition>
bool spinUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  ensureQtApp();
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (condition()) loop.quit();
  });
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  if (condition()) return true;
  poll.start(2);
  guard.start(limit);
  loop.exec();
  return condition();
}

// Lets the event loop run for `duration` (to show that something does NOT happen).
inline void spinFor(std::chrono::milliseconds duration) {
  ensureQtApp();
  QEventLoop loop;
  QTimer::singleShot(duration, &loop, &QEventLoop::quit);
  loop.exec();
}

} // namespace velmo::test
