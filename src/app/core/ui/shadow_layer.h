#pragma once

#include "core/ui/kit_paint.h"

#include <QColor>
#include <QPointF>
#include <QWidget>

namespace velmo {

// A soft shadow or glow painted just beneath another widget. Widgets cannot paint outside their own rectangle,
// so the shadow lives in a sibling that follows the target's geometry and stacking and ignores the mouse.
// Two looks (resting and hovered) are cached as sprites and cross-faded by `mix`.
class ShadowLayer : public QWidget {
  Q_OBJECT

public:
  struct Look {
    QColor color;
    qreal blurRadius = 0;
    QPointF offset;
    friend bool operator==(const Look&, const Look&) = default;
  };

  ShadowLayer(QWidget* target, qreal cornerRadius);

  void setLooks(const Look& resting, const Look& hovered);
  // 0 = resting look, 1 = hovered look.
  void setMix(qreal mix);
  void setStrength(qreal opacity);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void follow();
  qreal margin() const;
  const BlurredSprite& sprite(int index);

  QWidget* target_;
  qreal cornerRadius_;
  Look looks_[2];
  BlurredSprite sprites_[2];
  QSize spriteSize_;
  qreal mix_ = 0;
  qreal strength_ = 1;
  bool following_ = false;
};

} // namespace velmo
