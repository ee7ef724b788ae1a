#include "core/system/serial_queue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace velmo {

SerialQueue::SerialQueue() : tail_(std::make_shared<Gate>(Gate{.open = true, .waiter = {}})) {}

QCoro::Task<> SerialQueue::run(Step step) {
  std::shared_ptr<Gate> previous = tail_;
  std::shared_ptr<Gate> mine = std::make_shared<Gate>();
  tail_ = mine;
  co_await GateOpened{previous.get()};
  try {
    co_await step();
  } catch (...) {
    // Failures belong to the step; the queue goes on.
  }
  open(mine);
}

void SerialQueue::open(const std::shared_ptr<Gate>& gate) {
  gate->open = true;
  // The next step resumes from the event loop, so a long queue never nests one step inside another's stack.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [gate] {
        if (auto waiter = std::exchange(gate->waiter, {})) {
          waiter.resume();
        }
      },
      Qt::QueuedConnection);
}

} // namespace velmo
