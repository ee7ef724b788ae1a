#include "core/ui/v_dialog.h"

#include "core/ui/accessibility/kit_accessibility.h"
#include "core/ui/glass_panel.h"

#include <QApplication>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace velmo {

// Draws the panel faded and slightly shrunk about its centre while the dialog opens or closes; a sheet instead
// slides up from below the window's edge.
class PanelEffect : public QGraphicsEffect {
public:
  PanelEffect(QObject* parent, bool slide) : QGraphicsEffect(parent), slide_(slide) {}

  void setProgress(qreal progress) {
    progress_ = progress;
    update();
  }

protected:
  void draw(QPainter* painter) override {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    painter->save();
    if (slide_) {
      const qreal height = sourceBoundingRect(Qt::LogicalCoordinates).height();
      painter->translate(0, (1 - progress_) * height);
      painter->drawPixmap(offset, pixmap);
      painter->restore();
      return;
    }
    const QPointF centre = sourceBoundingRect(Qt::LogicalCoordinates).center();
    const qreal scale = 0.97 + 0.03 * progress_;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setOpacity(progress_);
    painter->translate(centre);
    painter->scale(scale, scale);
    painter->translate(-centre);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
  }

private:
  bool slide_;
  qreal progress_ = 0;
};

namespace {

void resumeLater(const std::shared_ptr<VDialogOutcome>& outcome) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [outcome] {
        if (auto waiter = std::exchange(outcome->waiter, {})) {
          waiter.resume();
        }
      },
      Qt::QueuedConnection);
}

} // namespace

VDialogOverlay::VDialogOverlay(QWidget* window, VDialogOptions options)
    : QWidget(window), options_(options), outcome_(std::make_shared<VDialogOutcome>()),
      panel_(new GlassPanel(nullptr, 0, this)), animation_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("velmo-dialog"));
  installKitAccessibility();
  setFocusPolicy(Qt::StrongFocus);
  setGeometry(window->rect());
  window->installEventFilter(this);
  panel_->setObjectName(QStringLiteral("velmo-dialog-panel"));
  panel_->setTint(QColor::fromRgba(options.sheet ? kSheetTint : kTint));
  panel_->setBorderColor(QColor::fromRgba(0x1FFFFFFF));
  panel_->setBlur(!options.sheet);
  panel_->setShadow(!options.sheet);
  animation_->setDuration(kAnimationMs);
  animation_->setEasingCurve(QEasingCurve::OutQuad);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toReal()); });
  connect(animation_, &QVariantAnimation::finished, this, [this] {
    if (closing_) {
      emit faded();
      deleteLater();
      return;
    }
    // Fully open: paint the panel directly again and let it see the barrier at its final strength.
    panel_->setGraphicsEffect(nullptr);
    effect_ = nullptr;
    panel_->invalidateBackdrop();
  });
}

VDialogOverlay::~VDialogOverlay() {
  if (!outcome_->done) {
    outcome_->done = true;
    resumeLater(outcome_);
  }
}

void VDialogOverlay::open(QWidget* content) {
  const int padding = options_.sheet ? kSheetPadding : kPadding;
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus); // Tab moves between the controls, never onto the frame around them
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scrolled area reaches the panel's edges; its own bar (not those of scroll areas in the content) keeps to
  // the padding, clear of the rounded corners.
  scroll->verticalScrollBar()->setStyleSheet(
      QStringLiteral("QScrollBar:vertical { width: %1px; margin: %2px %3px %2px 0; }")
          .arg(kScrollBarWidth + padding / 2)
          .arg(padding)
          .arg(padding / 2));
  scroll->viewport()->setAutoFillBackground(false);
  if (content != nullptr) {
    content->setAutoFillBackground(false);
    // The panel's padding lies inside the content rather than around it, so that what its controls paint beyond
    // their edges (the glow of a primary button) fades out in the padding instead of being cut. Content without a
    // layout keeps its own size and gets the padding from a frame around it.
    QWidget* padded = content;
    if (content->layout() == nullptr) {
      padded = new QWidget;
      padded->setAutoFillBackground(false);
      auto* around = new QVBoxLayout(padded);
      around->setContentsMargins(0, 0, 0, 0);
      around->addWidget(content);
    }
    padded->setContentsMargins(padded->contentsMargins() + QMargins(padding, padding, padding, padding));
    scroll->setWidget(padded);
    // The scroll area fills its widget with the window colour; the panel's glass shows through instead. (Not a
    // style sheet on the scroll area: that would restyle every control of the content, on every open.)
    padded->setAutoFillBackground(false);
    // Content that grows or shrinks later (an inline error, a revealed field) resizes the panel with it.
    content->installEventFilter(this);
    content_ = content;
  }
  panel_->setChild(scroll);

  previousFocus_ = QApplication::focusWidget();
  effect_ = new PanelEffect(panel_, options_.sheet);
  panel_->setGraphicsEffect(effect_);
  setProgress(0);
  layoutPanel();
  show();
  raise();
  setFocus(Qt::PopupFocusReason);
  moveFocus(true, Qt::PopupFocusReason); // the first focusable control of the content, without a focus ring
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->start();
}

void VDialogOverlay::finish(std::any value) {
  close(std::move(value));
}

void VDialogOverlay::dismiss() {
  close(std::nullopt);
}

void VDialogOverlay::close(std::optional<std::any> value) {
  if (closing_) {
    return;
  }
  closing_ = true;
  outcome_->value = std::move(value);
  outcome_->done = true;
  resumeLater(outcome_);
  // What lies beneath is usable again at once; the fade-out is only a picture.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  clearFocus();
  if (previousFocus_) {
    previousFocus_->setFocus(Qt::OtherFocusReason);
  }
  if (effect_ == nullptr) {
    effect_ = new PanelEffect(panel_, options_.sheet);
    panel_->setGraphicsEffect(effect_);
  }
  animation_->stop();
  animation_->setStartValue(progress_);
  animation_->setEndValue(0.0);
  animation_->setDuration(static_cast<int>(kAnimationMs * progress_));
  animation_->start();
}

void VDialogOverlay::setProgress(qreal progress) {
  progress_ = progress;
  if (effect_ != nullptr) {
    effect_->setProgress(progress);
  }
  panel_->setShadowStrength(progress);
  update();
}

QRect VDialogOverlay::panelGeometry() const {
  return panel_->geometry();
}

void VDialogOverlay::layoutPanel() {
  if (options_.sheet) {
    layoutSheet();
    return;
  }
  const int maxWidth = std::max(0, width() - 2 * kMinMargin);
  const int panelWidth = std::min(options_.width, maxWidth);
  const int maxHeight = static_cast<int>(height() * kMaxHeightShare);
  const int panelHeight = std::min(paddedHeight(panelWidth), maxHeight);
  panel_->setGeometry((width() - panelWidth) / 2, (height() - panelHeight) / 2, panelWidth, panelHeight);
}

int VDialogOverlay::paddedHeight(int panelWidth) const {
  auto* scroll = qobject_cast<QScrollArea*>(panel_->child());
  if (scroll == nullptr || scroll->widget() == nullptr) {
    return 2 * (options_.sheet ? kSheetPadding : kPadding);
  }
  // The scrolled widget holds the padding in its margins, so its height for the panel's width includes it.
  QWidget* padded = scroll->widget();
  // Content that grew (a summary appearing under a progress line) has told only its own layout so far; the padded
  // widget's layout would still answer with the height it cached for the old content.
  if (padded->layout() != nullptr) padded->layout()->invalidate();
  const int hint = padded->hasHeightForWidth() ? padded->heightForWidth(panelWidth) : padded->sizeHint().height();
  return std::clamp(std::max(hint, 0), padded->minimumHeight(), padded->maximumHeight());
}

void VDialogOverlay::layoutSheet() {
  const int panelHeight = std::min(paddedHeight(width()), std::max(0, height() - kSheetTopGap));
  panel_->setGeometry(0, height() - panelHeight, width(), panelHeight);
}

bool VDialogOverlay::event(QEvent* event) {
  // Claiming every shortcut that reaches the dialog keeps the window's shortcuts from acting behind it; the key
  // then arrives as an ordinary key press and stops in keyPressEvent.
  if (event->type() == QEvent::ShortcutOverride && !closing_) {
    event->accept();
    return true;
  }
  return QWidget::event(event);
}

void VDialogOverlay::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QColor barrier = QColor::fromRgba(kBarrier);
  barrier.setAlphaF(barrier.alphaF() * static_cast<float>(progress_));
  p.fillRect(rect(), barrier);
}

void VDialogOverlay::mousePressEvent(QMouseEvent* event) {
  pressOnBarrier_ = !panel_->geometry().contains(event->position().toPoint());
  event->accept();
}

void VDialogOverlay::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = pressOnBarrier_ && !panel_->geometry().contains(event->position().toPoint());
  pressOnBarrier_ = false;
  event->accept();
  if (tap && options_.dismissible) {
    dismiss();
  }
}

void VDialogOverlay::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (options_.dismissible) {
      dismiss();
    }
  }
  // Keys the content did not use stop here, so they never reach the screen beneath.
  event->accept();
}

bool VDialogOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    layoutPanel();
  } else if (watched == content_ && event->type() == QEvent::LayoutRequest) {
    QMetaObject::invokeMethod(this, &VDialogOverlay::layoutPanel, Qt::QueuedConnection);
  }
  return QWidget::eventFilter(watched, event);
}

bool VDialogOverlay::focusNextPrevChild(bool next) {
  moveFocus(next, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

void VDialogOverlay::moveFocus(bool next, Qt::FocusReason reason) {
  // Keep Tab inside the dialog: collect its focusable widgets in chain order and step through them.
  QList<QWidget*> chain;
  for (QWidget* w = panel_->nextInFocusChain(); w != panel_; w = w->nextInFocusChain()) {
    if (panel_->isAncestorOf(w) && w->isVisibleTo(panel_) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
      chain << w;
    }
  }
  if (chain.isEmpty()) {
    return;
  }
  const qsizetype current = chain.indexOf(QApplication::focusWidget());
  const qsizetype count = chain.size();
  const qsizetype target = current < 0 ? 0 : (current + (next ? 1 : count - 1)) % count;
  chain[target]->setFocus(reason);
}

} // namespace velmo
