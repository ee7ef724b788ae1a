/*
 * Drives the slide, the dimming and the removal of the content from one number, progress_, which
 * runs from 0 (panel beyond the left edge) to 1 (fully in). open() and close() aim the same
 * animation at one end or the other; its ticks go through setProgress() and its end through
 * finished(), which tidies up after a close. open_ holds the wanted state, so it is already false
 * while the panel is still sliding out.
 */
#include "app/shell_drawer.h"

#include "core/theme/velmo_colors.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velmo {

namespace {

// The panel's own surface: the window colour with a hairline on its open edge.
class DrawerPanel : public QWidget {
public:
  // WA_OpaquePaintEvent tells Qt not to fill the background first, so paintEvent() must cover the
  // whole rectangle. The right margin of 1 keeps the content off the hairline in the last column.
  explicit DrawerPanel(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 1, 0);
    layout->setSpacing(0);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), colors::argb(colors::kBackground));
    p.fillRect(QRect(width() - 1, 0, 1, height()), colors::argb(colors::kOutline));
  }
};

} // namespace

ShellDrawer::ShellDrawer(QWidget* parent) : QWidget(parent), panel_(new DrawerPanel(this)) {
  setObjectName(QStringLiteral("shell-drawer"));
  panel_->setObjectName(QStringLiteral("shell-drawer-panel"));
  hide();
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(kAnimationMs);
  animation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toReal()); });
  connect(animation_, &QVariantAnimation::finished, this, &ShellDrawer::finished);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &ShellDrawer::close);
  parent->installEventFilter(this);
}

void ShellDrawer::open(QWidget* content) {
  // Content left from an unfinished slide-out goes at once, so that two widgets never share the
  // panel's layout.
  delete content_;
  content_ = content;
  panel_->layout()->addWidget(content);
  open_ = true;
  setGeometry(parentWidget()->rect());
  show();
  raise();
  setFocus(Qt::PopupFocusReason);
  animation_->stop();
  // Starting at the current progress lets a moving drawer turn round without a jump: reopened at
  // 0.4, it runs from 0.4 to 1.
  animation_->setStartValue(progress_);
  animation_->setEndValue(1.0);
  // Inside a hidden parent the drawer is not visible even after show(), so it takes its end
  // position without sliding.
  if (isVisible()) {
    animation_->start();
  } else {
    setProgress(1.0);
  }
}

void ShellDrawer::close() {
  if (!open_) return;
  open_ = false;
  animation_->stop();
  animation_->setStartValue(progress_);
  animation_->setEndValue(0.0);
  if (isVisible()) {
    animation_->start();
  } else {
    setProgress(0.0);
    finished();
  }
}

void ShellDrawer::finished() {
  // The animation also ends after an opening, and then the content has to stay.
  if (open_) return;
  hide();
  // The content may itself have asked for the close, so its deletion waits for the event loop.
  // content_ is cleared before closed() goes out, so a slot finds the drawer empty.
  if (content_) content_->deleteLater();
  content_ = nullptr;
  emit closed();
}

void ShellDrawer::setProgress(qreal progress) {
  progress_ = progress;
  // At progress 0.5 the panel's x is -300 * 0.5 = -150, so half of it shows. The height comes from
  // the drawer, which must therefore have its new size before this runs.
  panel_->setGeometry(qRound(-kWidth * (1.0 - progress)), 0, kWidth, height());
  update();
}

bool ShellDrawer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    setProgress(progress_);
  }
  return QWidget::eventFilter(watched, event);
}

void ShellDrawer::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor barrier = colors::argb(kBarrier);
  // The barrier's full alpha, 0x99, is 60 percent; halfway through the slide it is 30 percent.
  barrier.setAlphaF(static_cast<float>(barrier.alphaF() * progress_));
  p.fillRect(rect(), barrier);
}

void ShellDrawer::mousePressEvent(QMouseEvent* event) {
  // Presses that the panel's content ignored arrive here too, so the position decides. Accepting
  // the event keeps it from the parent underneath.
  if (!panel_->geometry().contains(event->position().toPoint())) close();
  event->accept();
}

} // namespace velmo
