#include "core/ui/glass_panel.h"

#include "core/ui/kit_paint.h"
#include "core/ui/shadow_layer.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <vector>

namespace velmo {

namespace {

// True while some panel renders the widgets behind it. Panels met during that render skip their own capture, so
// one capture never starts another. The UI thread is the only painter, so a plain flag suffices.
bool gCapturing = false;

// Renders into `target` (sized like `panel`) everything that lies behind `panel`: every ancestor's own painting
// and, at each level, the siblings stacked below the branch that leads to the panel.
void renderBehind(QWidget* panel, QPainter& target) {
  std::vector<QWidget*> chain; // panel, its parent, ..., the window
  for (QWidget* w = panel; w != nullptr; w = w->isWindow() ? nullptr : w->parentWidget()) {
    chain.push_back(w);
  }
  const QRect area(QPoint(0, 0), panel->size());
  for (size_t level = chain.size() - 1; level > 0; --level) {
    QWidget* ancestor = chain[level];
    QWidget* branch = chain[level - 1];
    const QPoint origin = panel->mapTo(ancestor, QPoint(0, 0));
    const QRect source = area.translated(origin);
    ancestor->render(&target, QPoint(0, 0), QRegion(source), QWidget::DrawWindowBackground);
    for (QObject* object : ancestor->children()) {
      if (object == branch) {
        break;
      }
      auto* sibling = qobject_cast<QWidget*>(object);
      if (sibling == nullptr || !sibling->isVisible() || sibling->isWindow()) {
        continue;
      }
      const QRect overlap = sibling->geometry().intersected(source);
      if (overlap.isEmpty()) {
        continue;
      }
      sibling->render(&target, overlap.topLeft() - origin, QRegion(overlap.translated(-sibling->pos())),
                      QWidget::DrawChildren);
    }
  }
}

// The faint top highlight lies over the panel's content, so it is a child of its own, kept on top and deaf to the
// mouse.
class Highlight : public QWidget {
public:
  explicit Highlight(QWidget* panel) : QWidget(panel) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, GlassPanel::kRadius, GlassPanel::kRadius);
    QLinearGradient gradient(box.topLeft(), QPointF(box.left(), box.top() + box.height() * 0.2));
    gradient.setColorAt(0, QColor::fromRgba(0x0AFFFFFF));
    gradient.setColorAt(1, QColor::fromRgba(0x00FFFFFF));
    p.fillPath(shape, gradient);
  }
};

} // namespace

GlassPanel::GlassPanel(QWidget* child, int padding, QWidget* parent)
    : QWidget(parent), highlight_(new Highlight(this)), tint_(QColor::fromRgba(kDefaultTint)),
      border_(QColor::fromRgba(kDefaultBorder)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(padding, padding, padding, padding);
  layout->setSpacing(0);
  setChild(child);
}

GlassPanel::~GlassPanel() {
  delete shadowLayer_.data();
}

void GlassPanel::setChild(QWidget* child) {
  if (child_ == child) {
    return;
  }
  delete child_;
  child_ = child;
  if (child_ != nullptr) {
    layout()->addWidget(child_);
  }
  highlight_->raise();
}

void GlassPanel::setPadding(int padding) {
  layout()->setContentsMargins(padding, padding, padding, padding);
}

void GlassPanel::setBlur(bool blur) {
  blur_ = blur;
  invalidateBackdrop();
}

void GlassPanel::setShadow(bool shadow) {
  shadow_ = shadow;
  if (shadow_ && !shadowLayer_) {
    shadowLayer_ = new ShadowLayer(this, kRadius);
    const ShadowLayer::Look look{QColor(0, 0, 0, 128), 48, QPointF(0, 16)};
    shadowLayer_->setLooks(look, look);
  }
  if (shadowLayer_) {
    shadowLayer_->setStrength(shadow_ ? 1 : 0);
  }
}

void GlassPanel::setShadowStrength(qreal strength) {
  if (shadowLayer_) {
    shadowLayer_->setStrength(shadow_ ? strength : 0);
  }
}

void GlassPanel::setTint(const QColor& tint) {
  tint_ = tint;
  update();
}

void GlassPanel::setBorderColor(const QColor& border) {
  border_ = border;
  update();
}

void GlassPanel::invalidateBackdrop() {
  backdropValid_ = false;
  backdrop_ = {};
  update();
}

void GlassPanel::resizeEvent(QResizeEvent* event) {
  highlight_->setGeometry(rect());
  invalidateBackdrop();
  QWidget::resizeEvent(event);
}

void GlassPanel::moveEvent(QMoveEvent* event) {
  invalidateBackdrop();
  QWidget::moveEvent(event);
}

void GlassPanel::showEvent(QShowEvent* event) {
  invalidateBackdrop();
  QWidget::showEvent(event);
}

void GlassPanel::captureBackdrop() {
  backdropValid_ = true;
  // Blurred at a quarter of the size, which is indistinguishable at sigma 16 and sixteen times cheaper; what lies
  // behind is drawn at that size straight away rather than drawn whole and then shrunk.
  constexpr int kDownscale = 4;
  const qreal dpr = devicePixelRatioF();
  const QSize small = (QSizeF(size()) * dpr / kDownscale).toSize().expandedTo(QSize(1, 1));
  QImage behind(small, QImage::Format_ARGB32_Premultiplied);
  behind.fill(Qt::transparent);
  {
    QPainter painter(&behind);
    painter.scale(qreal(small.width()) / std::max(1, width()), qreal(small.height()) / std::max(1, height()));
    gCapturing = true;
    renderBehind(this, painter);
    gCapturing = false;
  }
  kit::gaussianBlur(behind, kBlurSigma * dpr / kDownscale);
  backdrop_ = behind;
}

void GlassPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath shape;
  shape.addRoundedRect(box, kRadius, kRadius);

  if (blur_ && !gCapturing) {
    if (!backdropValid_) {
      captureBackdrop();
    }
    if (!backdrop_.isNull()) {
      p.save();
      p.setClipPath(shape);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      p.drawImage(QRectF(rect()), backdrop_);
      p.restore();
    }
  }
  p.fillPath(shape, tint_);
  p.strokePath(shape, QPen(border_, 1));
}

} // namespace velmo
