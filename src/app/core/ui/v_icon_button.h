#pragma once

#include "core/theme/material_icon.h"
#include "core/ui/v_tappable.h"

#include <QColor>
#include <functional>

namespace velmo {

class Transition;

// A square icon-only button with a tooltip. Without an action it is disabled: dimmed, no hover, arrow cursor.
class VIconButton : public VTappable {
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
  // A toggle that is on (a style at the caret, the current block type): a wine fill behind a pale icon.
  VIconButton& setSelected(bool selected);
  bool isSelected() const { return selected_; }
  AccessibleSemantics accessibleSemantics() const override;

  Icon icon() const { return icon_; }

  QSize sizeHint() const override { return {size_, size_}; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void refreshState() override;

private:
  Icon icon_;
  QColor color_;
  int size_;
  bool selected_ = false;
  bool toggles_ = false; // set once the button has been selected or cleared: it is a toggle
  Transition* hover_;
  Transition* opacity_;
};

} // namespace velmo
