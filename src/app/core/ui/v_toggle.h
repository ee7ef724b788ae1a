#pragma once

#include "core/ui/v_tappable.h"

#include <functional>

namespace velmo {

class Transition;

// An on/off switch. A tap reports the negated value; the switch changes only when the screen sets the new value.
class VToggle : public VTappable {
  Q_OBJECT

public:
  explicit VToggle(bool value, std::function<void(bool)> onChanged = {}, QWidget* parent = nullptr);

  static constexpr int kWidth = 44;
  static constexpr int kHeight = 24;
  static constexpr int kAnimationMs = 180;

  void setValue(bool value);
  bool value() const { return value_; }
  void setOnChanged(std::function<void(bool)> onChanged) { onChanged_ = std::move(onChanged); }
  bool isActive() const override { return static_cast<bool>(onChanged_); }

  QSize sizeHint() const override { return {kWidth, kHeight}; }
  AccessibleSemantics accessibleSemantics() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  // A tap reports the negated value.
  void activated() override;
  // A switch flips on Space only.
  bool isActivationKey(int key) const override { return key == Qt::Key_Space; }

private:
  bool value_;
  std::function<void(bool)> onChanged_;
  Transition* position_;
};

} // namespace velmo
