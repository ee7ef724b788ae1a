#pragma once

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent>
#include <exception>
#include <optional>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <utility>

namespace velmo {

// Runs `work` on `pool` and resumes the caller on its own thread with the result, or with the exception `work`
// threw. QtConcurrent alone would turn any exception that is not a QException into QUnhandledException.
//
// `work` must own everything it touches: the caller may be gone by the time it ends.
template <typename Work> QCoro::Task<std::invoke_result_t<Work&>> runOffThread(QThreadPool& pool, Work work) {
  using Result = std::invoke_result_t<Work&>;
  struct Outcome {
    std::optional<Result> value;
    std::exception_ptr error;
  };
  auto guarded = [work = std::move(work)]() mutable {
    Outcome outcome;
    try {
      outcome.value.emplace(work());
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  };
  QFuture<Outcome> running = QtConcurrent::run(&pool, std::move(guarded));
  Outcome done = co_await running;
  if (done.error) std::rethrow_exception(done.error);
  co_return std::move(*done.value);
}

} // namespace velmo
