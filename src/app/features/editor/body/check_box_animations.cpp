/*
 * Fades are kept as start times and never stepped, so the share shown is worked out from the clock
 * whenever it is asked for. start() records a flip, checkedShare() reads it and advance() removes
 * what has run its course.
 */
#include "features/editor/body/check_box_animations.h"

#include <QElapsedTimer>
#include <algorithm>
#include <memory>

namespace velmo {

CheckBoxAnimations::CheckBoxAnimations(std::function<qint64()> nowMs) : nowMs_(std::move(nowMs)) {
  if (!nowMs_) {
    // Copies of this function share one timer through the pointer. It starts at the first call.
    nowMs_ = [clock = std::make_shared<QElapsedTimer>()] {
      if (!clock->isValid()) clock->start();
      return clock->elapsed();
    };
  }
}

void CheckBoxAnimations::start(int blockNumber, bool checked) {
  const qint64 now = nowMs_();
  // A box flipped again mid-fade starts from where it is shown now.
  qint64 start = now;
  const auto running =
      std::find_if(fades_.begin(), fades_.end(), [&](const Fade& fade) { return fade.blockNumber == blockNumber; });
  if (running != fades_.end()) {
    const qint64 shown = std::clamp<qint64>(now - running->startMs, 0, kDurationMs);
    // Unchecked to checked at 0 ms, flipped back at 30 ms: start is 30 - 90 = -60, so the new fade
    // begins 90/120 done, a share of 0.25 as before.
    start = running->toChecked != checked ? now - (kDurationMs - shown) : running->startMs;
    fades_.erase(running);
  }
  fades_.push_back({blockNumber, checked, start});
}

qreal CheckBoxAnimations::checkedShare(int blockNumber, bool checked) const {
  const auto fade =
      std::find_if(fades_.begin(), fades_.end(), [&](const Fade& each) { return each.blockNumber == blockNumber; });
  // A fade towards the other state than the stored one is ignored.
  if (fade == fades_.end() || fade->toChecked != checked) return checked ? 1.0 : 0.0;
  const qreal done = std::clamp(static_cast<qreal>(nowMs_() - fade->startMs) / kDurationMs, 0.0, 1.0);
  return checked ? done : 1.0 - done;
}

bool CheckBoxAnimations::advance() {
  const qint64 now = nowMs_();
  std::erase_if(fades_, [&](const Fade& fade) { return now - fade.startMs >= kDurationMs; });
  return !fades_.empty();
}

} // namespace velmo
