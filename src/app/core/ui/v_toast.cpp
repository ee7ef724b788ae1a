/*
 * Shows a floating message in a window, fades it in and removes it again. showVToast goes through
 * replaceToast, which dismisses the window's earlier toasts before creating the new one; the
 * constructor places, shows and announces it and starts both the fade and the lifetime timer. The
 * timer or the action leads to fadeOut, whose end deletes the widget, while dismiss skips the
 * fade. leaving_ is set on both ways out and blocks the action, a second fade and a restart of the
 * timer.
 */
#include "core/ui/v_toast.h"

#include "core/l10n/l10n.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/accessibility/kit_accessibility.h"
#include "core/ui/kit_paint.h"
#include "core/ui/v_button.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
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

// A window of 400 gives 376 and one of 1000 gives 520; below 224 the toast stays 200 wide.
int VToast::widthFor(int windowWidth) {
  return std::clamp(windowWidth - 24, kMinWidth, kMaxWidth);
}

VToast::VToast(QWidget* window, const QString& message, bool error, VToastTiming timing,
               std::optional<VToastAction> action)
    : QWidget(window), message_(message), error_(error), action_(std::move(action)), lifetime_(new QTimer(this)),
      fade_(new QVariantAnimation(this)) {
  setObjectName(QString::fromLatin1(kToastName));
  // A live region: shown, it is announced at once as an alert with its message.
  installKitAccessibility();
  setAccessibleName(message_);
  setAccessibleDescription(error_ ? velmo::tr(QStringLiteral("Ошибка"), QStringLiteral("Error")) : QString());
  if (action_) {
    actionButton_ = new VButton(
        action_->label, [this] { runAction(); }, VButtonKind::glass, this);
    actionButton_->setCompact(true);
    actionButton_->setObjectName(QStringLiteral("toast-action"));
    actionButton_->installEventFilter(this);
    // The button paints itself, so the opacity set in paintEvent does not reach it; the effect
    // fades it in step with the toast.
    actionOpacity_ = new QGraphicsOpacityEffect(actionButton_);
    actionOpacity_->setOpacity(0);
    actionButton_->setGraphicsEffect(actionOpacity_);
    // One Tab from wherever the person is reaches the action, without taking the focus from them unasked.
    returnFocus_ = QApplication::focusWidget();
    if (returnFocus_ != nullptr && returnFocus_->window() == window) QWidget::setTabOrder(returnFocus_, actionButton_);
  } else {
    // Nothing to choose: clicks go to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  lifetime_->setObjectName(QStringLiteral("toast-lifetime"));
  lifetime_->setSingleShot(true);
  // An action outranks the error flag. The time includes the fade-in, so with the defaults a
  // success toast begins to fade out at 3000 ms and is gone about 200 ms later.
  lifetime_->setInterval(action_ ? timing.actionMs : error ? timing.errorMs : timing.successMs);
  connect(lifetime_, &QTimer::timeout, this, &VToast::fadeOut);
  fade_->setDuration(kFadeMs);
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    opacity_ = v.toReal();
    if (actionOpacity_ != nullptr) actionOpacity_->setOpacity(opacity_);
    update();
  });
  window->installEventFilter(this);
  place();
  // A child added to a window already on screen stays hidden until it is shown; raise() then puts
  // it above its siblings.
  show();
  raise();
  QAccessibleEvent alert(this, QAccessible::Alert);
  QAccessible::updateAccessibility(&alert);
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  fade_->start();
  lifetime_->start();
}

bool VToast::offersAction() const {
  return action_.has_value() && !leaving_;
}

bool VToast::runAction() {
  if (!offersAction()) return false;
  // Copied so that the callable outlives the toast if it deletes the window. fadeOut() sets
  // leaving_, so a second click fails the check above and the action runs once.
  const std::function<void()> run = action_->run;
  fadeOut(); // first: what the action does may show a toast of its own
  if (run) run();
  return true;
}

void VToast::dismiss() {
  leaving_ = true;
  lifetime_->stop();
  hide();
  // Deletion is deferred because the toast's own action may be what shows the new toast, with
  // runAction() still on the stack.
  deleteLater();
}

qreal VToast::textWidth() const {
  const int actionWidth = actionButton_ != nullptr ? actionButton_->sizeHint().width() + kGap : 0;
  // A 376-wide toast without a button leaves 376 - 32 - 18 - 12 = 314 for the text.
  return width() - 2 * kPadX - kIconSize - kGap - actionWidth;
}

void VToast::place() {
  QWidget* window = parentWidget();
  const int w = widthFor(window->width());
  // The width must be set before measuring, because textWidth() reads it.
  resize(w, height());
  const TextStyle body = TextStyles::body();
  const QRectF textBox =
      QFontMetricsF(body.font).boundingRect(QRectF(0, 0, textWidth(), 10000), Qt::TextWordWrap, message_);
  int h = static_cast<int>(std::ceil(std::max<qreal>(body.lineHeight, textBox.height()))) + 2 * kPadY;
  if (actionButton_ != nullptr) {
    const QSize button = actionButton_->sizeHint();
    h = std::max(h, button.height() + 2 * (kPadY - 6));
    actionButton_->setGeometry(w - kPadX + 6 - button.width(), (h - button.height()) / 2, button.width(),
                               button.height());
  }
  // Centred and 16 above the bottom: a 520 by 48 toast in a 1000 by 700 window lands at (240,
  // 636).
  setGeometry((window->width() - w) / 2, window->height() - kBottomMargin - h, w, h);
}

void VToast::fadeOut() {
  if (leaving_) return;
  leaving_ = true;
  lifetime_->stop();
  // The focus goes back where it was rather than to the window when the button goes.
  if (actionButton_ != nullptr && actionButton_->hasFocus() && returnFocus_ != nullptr && returnFocus_->isVisible())
    returnFocus_->setFocus(Qt::OtherFocusReason);
  // Connected only here, so that the end of the fade-in does not delete the toast.
  connect(fade_, &QVariantAnimation::finished, this, &QObject::deleteLater);
  fade_->stop();
  // Starts from the present opacity, so a toast caught at 0.4 during its fade-in does not jump to
  // full first.
  fade_->setStartValue(opacity_);
  fade_->setEndValue(0.0);
  fade_->start();
}

void VToast::holdWhileAttended() {
  if (leaving_) return;
  const bool attended = pointerOver_ || (actionButton_ != nullptr && actionButton_->hasFocus());
  if (attended) {
    lifetime_->stop();
  } else if (!lifetime_->isActive()) {
    // This runs the whole interval again, not just what was left. The isActive() check keeps a
    // timer that is already running from being extended.
    lifetime_->start();
  }
}

void VToast::enterEvent(QEnterEvent* event) {
  pointerOver_ = true;
  holdWhileAttended();
  QWidget::enterEvent(event);
}

void VToast::leaveEvent(QEvent* event) {
  pointerOver_ = false;
  holdWhileAttended();
  QWidget::leaveEvent(event);
}

bool VToast::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    place();
  }
  if (watched == actionButton_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    // After the button has seen it, so that hasFocus() tells the new state.
    QTimer::singleShot(0, this, &VToast::holdWhileAttended);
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
  // Same width and wrapping as measured in place(), so the text breaks into the lines the height
  // was computed for.
  p.drawText(QRectF(x, kPadY, textWidth(), height() - 2 * kPadY), Qt::AlignVCenter | Qt::TextWordWrap, message_);
}

namespace {

VToast* replaceToast(QWidget* context, const QString& message, bool error, VToastTiming timing,
                     std::optional<VToastAction> action) {
  if (context == nullptr) {
    return nullptr;
  }
  QWidget* window = context->window();
  // Toasts are direct children of their window, so the search need not go deeper. dismiss() hides
  // them at once but leaves their deletion to the event loop.
  for (VToast* old : window->findChildren<VToast*>(QString::fromLatin1(kToastName), Qt::FindDirectChildrenOnly)) {
    old->dismiss();
  }
  // Owned by the window; deletes itself when it has faded.
  return new VToast(window, message, error, timing, std::move(action));
}

} // namespace

VToast* showVToast(QWidget* context, const QString& message, bool error, VToastTiming timing) {
  return replaceToast(context, message, error, timing, std::nullopt);
}

VToast* showVToast(QWidget* context, const QString& message, VToastAction action, VToastTiming timing) {
  return replaceToast(context, message, false, timing, std::move(action));
}

} // namespace velmo
