#pragma once

#include <QString>
#include <qcoro/qcorotask.h>
#include <utility>

namespace velmo {

// Starts a coroutine that nobody awaits. An exception escaping such a task would stay inside the discarded task
// and vanish; here it is written to the error log under `tag` instead (the exception's type and message, which by
// this program's rule never carry secrets). The task runs on exactly as it would have without the wrapper.
void launchDetached(const QString& tag, QCoro::Task<> task);

template <typename T> void launchDetached(const QString& tag, QCoro::Task<T> task) {
  // The result has no reader; only the failure matters.
  launchDetached(tag, [](QCoro::Task<T> running) -> QCoro::Task<> { co_await std::move(running); }(std::move(task)));
}

} // namespace velmo
