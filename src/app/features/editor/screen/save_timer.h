#pragma once

#include <QTimer>
#include <functional>

namespace velmo {

// The restartable delay before an automatic save. The editor screen gets a real timer; tests give it one whose
// time they step by hand.
class SaveTimer {
public:
  virtual ~SaveTimer() = default;
  // Cancels any pending delay and starts a new one that runs `fire` after `delayMs`.
  virtual void start(int delayMs, std::function<void()> fire) = 0;
  virtual void cancel() = 0;
  virtual bool pending() const = 0;
};

class QtSaveTimer : public SaveTimer {
public:
  QtSaveTimer();
  void start(int delayMs, std::function<void()> fire) override;
  void cancel() override;
  bool pending() const override { return timer_.isActive(); }

private:
  QTimer timer_;
  std::function<void()> fire_;
};

} // namespace velmo
