#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/theme/material_icon.h"

class QVariantAnimation;

namespace velmo {

class ShadowLayer;
class Transition;

enum class VButtonKind { primary, glass, ghost, danger };

// The kit's push button. It is enabled when it has an action and is not loading; only then does a tap run the
// action, the pointer become a hand and hover show. Loading swaps the icon for a spinner at full opacity.
class VButton : public QWidget {
  Q_OBJECT

 public:
  explicit VButton(const QString& label, std::function<void()> action = {}, VButtonKind kind = VButtonKind::primary,
                   QWidget* parent = nullptr);
  ~VButton() override;

  static constexpr int kHeight = 42;
  static constexpr int kCompactHeight = 34;
  static constexpr int kRadius = 14;
  static constexpr int kAnimationMs = 150;

  VButton& setLabel(const QString& label);
  VButton& setAction(std::function<void()> action);
  VButton& setIcon(Icon icon);
  VButton& setKind(VButtonKind kind);
  VButton& setLoading(bool loading);
  VButton& setCompact(bool compact);
  VButton& setTooltip(const QString& tooltip);

  QString label() const { return label_; }
  VButtonKind kind() const { return kind_; }
  bool isLoading() const { return loading_; }
  bool isCompact() const { return compact_; }
  bool isHovered() const { return hovered_; }
  // Has an action and is not loading.
  bool isActive() const { return static_cast<bool>(action_) && !loading_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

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
  QFont labelFont() const;
  QColor labelColor() const;

  QString label_;
  std::function<void()> action_;
  Icon icon_;
  VButtonKind kind_;
  bool loading_ = false;
  bool compact_ = false;
  bool hovered_ = false;
  bool pressed_ = false;
  bool keyboardFocus_ = false;  // focus reached by Tab shows a ring; focus given by code or the mouse does not
  Transition* hover_;
  Transition* opacity_;
  QVariantAnimation* spin_;
  QPointer<ShadowLayer> glow_;
};

}  // namespace velmo
