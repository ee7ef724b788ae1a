#include "features/editor/screen/save_timer.h"

namespace velmo {

QtSaveTimer::QtSaveTimer() {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // Moved out first: the callback may start the timer again.
    auto fire = std::move(fire_);
    if (fire) fire();
  });
}

void QtSaveTimer::start(int delayMs, std::function<void()> fire) {
  fire_ = std::move(fire);
  timer_.start(delayMs);
}

void QtSaveTimer::cancel() {
  timer_.stop();
  fire_ = nullptr;
}

} // namespace velmo
