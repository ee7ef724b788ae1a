#pragma once

#include "core/theme/material_icon.h"
#include "core/ui/v_tappable.h"

#include <QPointer>
#include <QString>
#include <functional>

class QVariantAnimation;

namespace velmo {

class ShadowLayer;
class Transition;

enum class VButtonKind { primary, glass, ghost, danger };

// The kit's push button. It is enabled when it has an action and is not loading; only then does a tap run the
// action, the pointer become a hand and hover show. Loading swaps the icon for a spinner at full opacity.
class VButton : public VTappable {
  Q_OBJECT

public:
  explicit VButton(const QString& label, std::function<void()> action = {}, VButtonKind kind = VButtonKind::primary,
                   QWidget* parent = nullptr);
  ~VButton() override;

  static constexpr int kHeight = 42;
  static constexpr int kCompactHeight = 34;
  static constexpr int kRadius = 14;
  static constexpr int kAnimationMs = 150;
  // The height at the text size setting: the designed one, taller with larger text.
  static int heightFor(bool compact);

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
  // Has an action and is not loading.
  bool isActive() const override { return hasTapAction() && !loading_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  AccessibleSemantics accessibleSemantics() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void refreshState() override;

private:
  QFont labelFont() const;
  QColor labelColor() const;

  QString label_;
  Icon icon_;
  VButtonKind kind_;
  bool loading_ = false;
  bool compact_ = false;
  Transition* hover_;
  Transition* opacity_;
  QVariantAnimation* spin_;
  QPointer<ShadowLayer> glow_;
};

} // namespace velmo
