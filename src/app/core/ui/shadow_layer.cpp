/*
 * Paints a blurred rounded shape beneath a target widget from a separate widget that tracks it.
 * Events of the target and of its ancestors up to the host lead to follow, which picks the host,
 * moves and restacks the layer and drops sprites of an outdated size. paintEvent then blends the
 * two looks, building a missing sprite on first use. Mix and strength enter only as weights there,
 * so animating them needs no new blur.
 */
#include "core/ui/shadow_layer.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmo {

namespace {

// A container the shadow may be painted across: a plain widget that draws nothing of its own, inside another widget
// of the same window, and not a scroll area's viewport (or any other part of one).
bool seeThrough(const QWidget* widget) {
  // The meta-object comparison is exact: a subclass that declares Q_OBJECT is refused, since it
  // may paint something over the shadow.
  return widget->metaObject() == &QWidget::staticMetaObject && !widget->isWindow() &&
         widget->parentWidget() != nullptr && !widget->autoFillBackground() &&
         !widget->testAttribute(Qt::WA_StyledBackground) &&
         qobject_cast<const QAbstractScrollArea*>(widget->parentWidget()) == nullptr;
}

} // namespace

ShadowLayer::ShadowLayer(QWidget* target, qreal cornerRadius)
    : QWidget(target->parentWidget()), target_(target), cornerRadius_(cornerRadius) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  target_->installEventFilter(this);
  // The shadow may live in an ancestor that outlasts the target.
  connect(target_, &QObject::destroyed, this, [this] {
    // Cleared at once because deleteLater leaves the layer alive for a while, and follow and
    // paintEvent check for null.
    target_ = nullptr;
    deleteLater();
  });
  follow();
}

void ShadowLayer::setLooks(const Look& resting, const Look& hovered) {
  // Equal looks return early, so callers may repeat them on every state change without losing the
  // cached blurs.
  if (looks_[0] == resting && looks_[1] == hovered) {
    return;
  }
  looks_[0] = resting;
  looks_[1] = hovered;
  sprites_[0] = {};
  sprites_[1] = {};
  follow();
  update();
}

void ShadowLayer::setMix(qreal mix) {
  if (mix != mix_) {
    mix_ = mix;
    update();
  }
}

void ShadowLayer::setStrength(qreal opacity) {
  if (opacity != strength_ && target_ != nullptr) {
    strength_ = opacity;
    // Zero strength hides the layer altogether; follow applies the same rule when the target is
    // shown again.
    setVisible(opacity > 0 && target_->isVisible() && parentWidget() != nullptr);
    update();
  }
}

qreal ShadowLayer::margin() const {
  qreal m = 0;
  for (const Look& look : looks_) {
    // Covers the larger look: three sigmas of blur, the larger offset axis and 2 spare pixels. A
    // sigma of 5 with an offset of (0, 4) needs 15 + 4 + 2 = 21.
    m = std::max(m, std::ceil(3 * kit::sigmaForBlurRadius(look.blurRadius)) +
                        std::max(std::abs(look.offset.x()), std::abs(look.offset.y())) + 2);
  }
  return m;
}

QWidget* ShadowLayer::host(int margin) const {
  QWidget* host = target_->parentWidget();
  if (host == nullptr) return nullptr;
  QRect needed = target_->geometry().adjusted(-margin, -margin, margin, margin);
  // The needed rect is in the host's coordinates, so each step up first adds the host's position
  // in its parent. The climb ends at the first widget with room or the first that is not
  // see-through, even if the shadow is cut off there.
  while (!host->rect().contains(needed) && seeThrough(host)) {
    needed.translate(host->pos());
    host = host->parentWidget();
  }
  return host;
}

void ShadowLayer::watchAncestors(QWidget* host) {
  // The host too: when it shrinks, the shadow may need an ancestor with more room.
  QList<QPointer<QWidget>> ancestors;
  for (QWidget* w = target_->parentWidget(); w != nullptr; w = w->parentWidget()) {
    ancestors.append(w);
    if (w == host) break;
  }
  for (const QPointer<QWidget>& w : watched_) {
    if (w && !ancestors.contains(w)) w->removeEventFilter(this);
  }
  for (const QPointer<QWidget>& w : ancestors) {
    if (!watched_.contains(w)) w->installEventFilter(this);
  }
  watched_ = std::move(ancestors);
}

bool ShadowLayer::eventFilter(QObject* watched, QEvent* event) {
  const bool target = watched == target_;
  const bool ancestor = !target && std::any_of(watched_.cbegin(), watched_.cend(),
                                               [watched](const QPointer<QWidget>& w) { return w == watched; });
  if (target || ancestor) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
      // An ancestor's visibility is the target's as well; only the target's own decides the shadow's.
      if (target) follow();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
    case QEvent::ParentChange:
      follow();
      break;
    default:
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ShadowLayer::follow() {
  if (following_ || target_ == nullptr) {
    return;
  }
  // Blocks nested runs, as the steps below can raise events that come back through eventFilter.
  following_ = true;
  const int m = static_cast<int>(margin());
  QWidget* const paintIn = host(m);
  if (parentWidget() != paintIn) {
    // setParent hides the widget, so the setVisible below has to come later. With a null host that
    // step is skipped and the layer stays hidden.
    setParent(paintIn);
  }
  watchAncestors(paintIn);
  if (paintIn != nullptr) {
    const QRect box(target_->mapTo(paintIn, QPoint(0, 0)), target_->size());
    setGeometry(box.adjusted(-m, -m, m, m));
    // Beneath the target, or beneath the container that holds it within the host.
    QWidget* above = target_;
    while (above->parentWidget() != paintIn)
      above = above->parentWidget();
    // stackUnder works among siblings only, which is why the loop climbs to the direct child of
    // the host.
    stackUnder(above);
    setVisible(target_->isVisible() && strength_ > 0);
  }
  // The stored size is the one the sprites were last built for, so a mere move keeps them.
  if (target_->size() != spriteSize_) {
    sprites_[0] = {};
    sprites_[1] = {};
  }
  following_ = false;
}

const BlurredSprite& ShadowLayer::sprite(int index) {
  BlurredSprite& cached = sprites_[index];
  if (cached.isNull()) {
    spriteSize_ = target_->size();
    const Look& look = looks_[index];
    const QRectF box(QPointF(0, 0), QSizeF(spriteSize_));
    // The shape is drawn without the look's offset, which paintEvent adds when it places the
    // sprite.
    cached = kit::blurredSprite(box, kit::sigmaForBlurRadius(look.blurRadius), [&](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(look.color);
      p.drawRoundedRect(box, cornerRadius_, cornerRadius_);
    });
  }
  return cached;
}

void ShadowLayer::paintEvent(QPaintEvent*) {
  if (target_ == nullptr || target_->size().isEmpty() || parentWidget() == nullptr) {
    return;
  }
  QPainter painter(this);
  // The target's corner in the layer's own coordinates. For a target at (40, 10) and a margin of
  // 21 the layer sits at (19, -11), so this is (21, 21).
  const QPointF origin = QPointF(target_->mapTo(parentWidget(), QPoint(0, 0))) - QPointF(geometry().topLeft());
  for (int i = 0; i < 2; ++i) {
    // The two weights add up to the strength: a mix of 0.25 at full strength gives 0.75 resting
    // and 0.25 hovered. A look that is skipped never has its sprite built.
    const qreal weight = (i == 0 ? 1 - mix_ : mix_) * strength_;
    if (weight <= 0.001 || !looks_[i].color.isValid()) {
      continue;
    }
    const BlurredSprite& s = sprite(i);
    painter.save();
    painter.translate(origin + looks_[i].offset);
    s.draw(painter, weight);
    painter.restore();
  }
}

} // namespace velmo
