#include "core/ui/v_toast.h"

#include "core/l10n/l10n.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/accessibility/kit_accessibility.h"
#include "core/ui/kit_paint.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace velmo {

using colors::argb;

namespace {

constexpr int kPadX = 16;
constexpr int kPadY = 14;
constexpr int kIconSize = 18;
constexpr int kGap = 12;
constexpr int kRadius = 14;
const char* const kToastName = "velmo-toast";

} // namespace

int VToast::widthFor(int windowWidth) {
  return std::clamp(windowWidth - 24, kMinWidth, kMaxWidth);
}

VToast::VToast(QWidget* window, const QString& message, bool error, VToastTiming timing)
    : QWidget(window), message_(message), error_(error), lifetime_(new QTimer(this)),
      fade_(new QVariantAnimation(this)) {
  setObjectName(QString::fromLatin1(kToastName));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // A live region: shown, it is announced at once as an alert with its message.
  installKitAccessibility();
  setAccessibleName(message_);
  setAccessibleDescription(error_ ? velmo::tr(QStringLiteral("Ошибка"), QStringLiteral("Error")) : QString());
  lifetime_->setObjectName(QStringLiteral("toast-lifetime"));
  lifetime_->setSingleShot(true);
  lifetime_->setInterval(error ? timing.errorMs : timing.successMs);
  connect(lifetime_, &QTimer::timeout, this, &VToast::fadeOut);
  fade_->setDuration(kFadeMs);
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    opacity_ = v.toReal();
    update();
  });
  window->installEventFilter(this);
  place();
  show();
  raise();
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  fade_->start();
  lifetime_->start();
}

void VToast::place() {
  QWidget* window = parentWidget();
  const int w = widthFor(window->width());
  const TextStyle body = TextStyles::body();
  const qreal textWidth = w - 2 * kPadX - kIconSize - kGap;
  const QRectF textBox =
      QFontMetricsF(body.font).boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap, message_);
  const int h = static_cast<int>(std::ceil(std::max<qreal>(body.lineHeight, textBox.height()))) + 2 * kPadY;
  setGeometry((window->width() - w) / 2, window->height() - kBottomMargin - h, w, h);
}

void VToast::fadeOut() {
  connect(fade_, &QVariantAnimation::finished, this, &QObject::deleteLater);
  fade_->stop();
  fade_->setStartValue(opacity_);
  fade_->setEndValue(0.0);
  fade_->start();
}

bool VToast::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    place();
  }
  return QWidget::eventFilter(watched, event);
}

void VToast::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(opacity_);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, kRadius, kRadius);
  p.fillPath(shape, argb(colors::kPopup));
  p.strokePath(shape, QPen(argb(colors::kOutline), 1));
  const qreal cy = height() / 2.0;
  kit::drawIcon(p, error_ ? icons::kError : icons::kCheckCircle,
                QRectF(kPadX, cy - kIconSize / 2.0, kIconSize, kIconSize),
                argb(error_ ? colors::kDanger : colors::kSuccess), kIconSize);
  const TextStyle body = TextStyles::body();
  p.setFont(body.font);
  p.setPen(body.color);
  const qreal x = kPadX + kIconSize + kGap;
  p.drawText(QRectF(x, kPadY, width() - x - kPadX, height() - 2 * kPadY), Qt::AlignVCenter | Qt::TextWordWrap,
             message_);
}

void showVToast(QWidget* context, const QString& message, bool error, VToastTiming timing) {
  if (context == nullptr) {
    return;
  }
  QWidget* window = context->window();
  for (VToast* old : window->findChildren<VToast*>(QString::fromLatin1(kToastName), Qt::FindDirectChildrenOnly)) {
    old->hide();
    old->deleteLater();
  }
  new VToast(window, message, error, timing); // owned by the window; deletes itself when it has faded
}

} // namespace velmo
