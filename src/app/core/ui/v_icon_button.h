#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

#include "core/theme/material_icon.h"

namespace velmo {

class Transition;

// A square icon-only button with a tooltip. Without an action it is disabled: dimmed, no hover, arrow cursor.
class VIconButton : public QWidget {
  Q_OBJECT

 public:
  VIconButton(Icon icon, const QString& tooltip, std::function<void()> action = {}, int size = 34,
              QWidget* parent = nullptr);

  static constexpr int kRadius = 10;
  static constexpr int kIconSize = 18;
  static constexpr int kAnimationMs = 120;

  VIconButton& setIcon(Icon icon);
  VIconButton& setAction(std::function<void()> action);
  VIconButton& setIconColor(const QColor& color);
  VIconButton& setButtonSize(int size);

  Icon icon() const { return icon_; }
  bool isActive() const { return static_cast<bool>(action_); }
  bool isHovered() const { return hovered_; }

  QSize sizeHint() const override { return {size_, size_}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void refreshState();
  void trigger();

  Icon icon_;
  std::function<void()> action_;
  QColor color_;
  int size_;
  bool hovered_ = false;
  bool pressed_ = false;
  bool keyboardFocus_ = false;  // focus reached by Tab shows a ring; focus given by code or the mouse does not
  Transition* hover_;
  Transition* opacity_;
};

}  // namespace velmo
