#pragma once

#include <QtGlobal>
#include <functional>
#include <vector>

namespace velmo {

// The fades of to-do check boxes that just flipped: each box turns from one look into the other over 120 ms.
// Boxes are named by block number, which holds for the short time a fade runs.
class CheckBoxAnimations {
public:
  static constexpr qint64 kDurationMs = 120;

  // `nowMs`: a monotonic clock in milliseconds (a steady clock when empty).
  explicit CheckBoxAnimations(std::function<qint64()> nowMs = {});

  // The box of `blockNumber` flipped to `checked` just now.
  void start(int blockNumber, bool checked);
  // How much of the checked look the box shows: 0 unchecked … 1 checked. `checked` is the stored state, shown as
  // such when no fade runs for the block.
  qreal checkedShare(int blockNumber, bool checked) const;
  // Drops finished fades; true while one still runs.
  bool advance();
  void clear() { fades_.clear(); }

private:
  struct Fade {
    int blockNumber;
    bool toChecked;
    qint64 startMs;
  };

  std::function<qint64()> nowMs_;
  std::vector<Fade> fades_;
};

} // namespace velmo
