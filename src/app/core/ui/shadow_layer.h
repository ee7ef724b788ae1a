#pragma once

#include "core/ui/kit_paint.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>

namespace velmo {

// A soft shadow or glow painted just beneath another widget. Widgets cannot paint outside their own rectangle,
// so the shadow lives in a sibling that follows the target's geometry and stacking and ignores the mouse.
// When the target's parent is too tight for the whole shadow (a button in a row just as tall as it), the shadow
// moves up to the nearest ancestor with room, past plain layout containers only: one that paints a background
// would cover it, and a scroll area's viewport clips its contents anyway.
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
  // The widget to paint in: the target's parent or, when that is too tight, an ancestor with room.
  QWidget* host(int margin) const;
  // Watches the target's ancestors up to `host`: moving or resizing one moves the target within the host or
  // changes the room around it.
  void watchAncestors(QWidget* host);
  const BlurredSprite& sprite(int index);

  QWidget* target_;
  QList<QPointer<QWidget>> watched_;
  qreal cornerRadius_;
  Look looks_[2];
  BlurredSprite sprites_[2];
  QSize spriteSize_;
  qreal mix_ = 0;
  qreal strength_ = 1;
  bool following_ = false;
};

} // namespace velmo
