#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmo {

// Runs asynchronous steps one at a time, in the order they were queued. A step's failure is swallowed so the
// steps after it still run.
class SerialQueue {
public:
  using Step = std::function<QCoro::Task<>()>;

  SerialQueue();

  // Queues `step` at once (before the first suspension) and completes when it has run.
  QCoro::Task<> run(Step step);

private:
  struct Gate {
    bool open = false;
    std::coroutine_handle<> waiter;
  };
  // Holds a plain pointer: the caller keeps the gate alive, and awaiters with owning members trip the compiler's
  // handling of temporaries in co_await expressions.
  struct GateOpened {
    Gate* gate;
    bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { gate->waiter = handle; }
    void await_resume() const noexcept {}
  };
  static void open(const std::shared_ptr<Gate>& gate);

  // Opens when the last queued step has run.
  std::shared_ptr<Gate> tail_;
};

} // namespace velmo
