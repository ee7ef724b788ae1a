#include "core/ui/shadow_layer.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmo {

ShadowLayer::ShadowLayer(QWidget* target, qreal cornerRadius)
    : QWidget(target->parentWidget()), target_(target), cornerRadius_(cornerRadius) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  target_->installEventFilter(this);
  follow();
}

void ShadowLayer::setLooks(const Look& resting, const Look& hovered) {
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
  if (opacity != strength_) {
    strength_ = opacity;
    setVisible(opacity > 0 && target_->isVisible() && parentWidget() != nullptr);
    update();
  }
}

qreal ShadowLayer::margin() const {
  qreal m = 0;
  for (const Look& look : looks_) {
    m = std::max(m, std::ceil(3 * kit::sigmaForBlurRadius(look.blurRadius)) +
                        std::max(std::abs(look.offset.x()), std::abs(look.offset.y())) + 2);
  }
  return m;
}

bool ShadowLayer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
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
  if (following_) {
    return;
  }
  following_ = true;
  if (parentWidget() != target_->parentWidget()) {
    setParent(target_->parentWidget());
  }
  if (parentWidget() != nullptr) {
    const int m = static_cast<int>(margin());
    setGeometry(target_->geometry().adjusted(-m, -m, m, m));
    stackUnder(target_);
    setVisible(target_->isVisible() && strength_ > 0);
  }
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
    cached = kit::blurredSprite(box, kit::sigmaForBlurRadius(look.blurRadius), [&](QPainter& p) {
      p.setPen(Qt::NoPen);
      p.setBrush(look.color);
      p.drawRoundedRect(box, cornerRadius_, cornerRadius_);
    });
  }
  return cached;
}

void ShadowLayer::paintEvent(QPaintEvent*) {
  if (target_->size().isEmpty()) {
    return;
  }
  QPainter painter(this);
  const QPointF origin = target_->geometry().topLeft() - geometry().topLeft();
  for (int i = 0; i < 2; ++i) {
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
