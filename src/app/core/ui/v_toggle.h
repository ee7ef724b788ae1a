#pragma once

#include <QWidget>
#include <functional>

namespace velmo {

class Transition;

// An on/off switch. A tap reports the negated value; the switch changes only when the screen sets the new value.
class VToggle : public QWidget {
  Q_OBJECT

 public:
  explicit VToggle(bool value, std::function<void(bool)> onChanged = {}, QWidget* parent = nullptr);

  static constexpr int kWidth = 44;
  static constexpr int kHeight = 24;
  static constexpr int kAnimationMs = 180;

  void setValue(bool value);
  bool value() const { return value_; }
  void setOnChanged(std::function<void(bool)> onChanged) { onChanged_ = std::move(onChanged); }

  QSize sizeHint() const override { return {kWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void tap();

  bool value_;
  bool pressed_ = false;
  bool keyboardFocus_ = false;  // focus reached by Tab shows a ring; focus given by code or the mouse does not
  std::function<void(bool)> onChanged_;
  Transition* position_;
};

}  // namespace velmo
