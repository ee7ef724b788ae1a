/*
 * Draws a row of segments and turns taps and keys into a segment index handed to the virtual
 * tapped(). Labels and selection come in through setSegments, and input changes neither: a tap
 * only reports, and the highlight moves when setSegments is called with a new index. Painting and
 * hit-testing both take their geometry from segmentWidths(), so they agree on where a segment
 * lies. The keyboard position is kept apart from the selection, so arrows move a ring without
 * choosing. The window is watched for resizes because the row's height depends on the layout.
 */
#include "core/ui/v_segmented.h"

#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/accessibility/kit_accessibility.h"
#include "core/ui/kit_paint.h"
#include "core/ui/transition.h"
#include "core/ui/v_layout.h"

#include <QAccessible>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numeric>

namespace velmo {

using colors::argb;

namespace {

constexpr int kInset = 3; // between the container's border and the segments
constexpr int kSegmentPadX = 14;
constexpr int kLabelSize = 13;

QFont segmentFont(bool selected) {
  return VelmoFonts::inter(kLabelSize, selected ? QFont::DemiBold : QFont::Normal);
}

} // namespace

VSegmentedBase::VSegmentedBase(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setMouseTracking(true);
  setFocusPolicy(Qt::TabFocus);
  installKitAccessibility();
}

void VSegmentedBase::setSegments(const QStringList& labels, int selected) {
  // Highlights are rebuilt only when the labels differ; with the same labels the existing
  // transitions survive and can run from the old segment to the new one. highlight_ must keep one
  // entry per label, since paintEvent indexes it by label.
  if (labels != labels_) {
    labels_ = labels;
    qDeleteAll(highlight_);
    highlight_.clear();
    for (int i = 0; i < labels_.size(); ++i) {
      highlight_.push_back(new Transition(this, kAnimationMs, i == selected ? 1 : 0));
    }
    updateGeometry();
  }
  if (selected_ != selected) {
    QAccessibleEvent changed(this, QAccessible::SelectionAdd);
    if (selected >= 0) changed.setChild(selected);
    QAccessible::updateAccessibility(&changed);
  }
  selected_ = selected;
  // The keyboard position stays if it still names a segment; at index 3 with two labels left, it
  // falls back to the selection.
  if (focused_ < 0 || focused_ >= labels_.size()) focused_ = selected_;
  for (int i = 0; i < static_cast<int>(highlight_.size()); ++i) {
    highlight_[static_cast<size_t>(i)]->animateTo(i == selected ? 1 : 0);
  }
  update();
}

int VSegmentedBase::verticalPadding() const {
  // Narrow windows are touch-sized: taller segments are easier to hit.
  return layoutOf(static_cast<const QWidget*>(this)) == VLayout::phone ? 12 : 7;
}

// Gives each segment its text width plus 28, then shares spare width equally. With natural widths
// of 80 and 90 in a 206-wide control, 200 is available and each gets 15 more: 95 and 105. In a
// narrower control the natural widths stand.
std::vector<qreal> VSegmentedBase::segmentWidths() const {
  std::vector<qreal> widths;
  for (const QString& label : labels_) {
    // Measured in the heavier weight so that selecting a segment never shifts its neighbours.
    widths.push_back(QFontMetricsF(segmentFont(true)).horizontalAdvance(label) + 2 * kSegmentPadX);
  }
  const qreal natural = std::accumulate(widths.begin(), widths.end(), 0.0);
  const qreal available = width() - 2 * kInset;
  if (!widths.empty() && available > natural) {
    const qreal extra = (available - natural) / static_cast<qreal>(widths.size());
    for (qreal& w : widths) {
      w += extra;
    }
  }
  return widths;
}

QSize VSegmentedBase::sizeHint() const {
  qreal w = 2 * kInset;
  for (const QString& label : labels_) {
    w += QFontMetricsF(segmentFont(true)).horizontalAdvance(label) + 2 * kSegmentPadX;
  }
  // A text height of 18 gives 18 + 14 + 6 = 38 in all, or 48 with the phone padding.
  const int textHeight = std::max(18, VelmoFonts::scaled(18));
  return {static_cast<int>(std::ceil(w)), textHeight + 2 * verticalPadding() + 2 * kInset};
}

QRect VSegmentedBase::segmentRect(int index) const {
  const std::vector<qreal> widths = segmentWidths();
  qreal x = kInset;
  for (int i = 0; i < static_cast<int>(widths.size()); ++i) {
    const qreal w = widths[static_cast<size_t>(i)];
    if (i == index) {
      return QRectF(x, kInset, w, height() - 2 * kInset).toAlignedRect();
    }
    x += w;
  }
  return {};
}

// Rects are rounded outwards to whole pixels, so neighbours may share a pixel column; the left one
// wins.
int VSegmentedBase::segmentAt(const QPoint& point) const {
  for (int i = 0; i < labels_.size(); ++i) {
    if (segmentRect(i).contains(point)) {
      return i;
    }
  }
  return -1;
}

void VSegmentedBase::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(argb(0x14FFFFFF), 1));
  p.setBrush(argb(0x0DFFFFFF));
  p.drawRoundedRect(outer, 14, 14);

  const std::vector<qreal> widths = segmentWidths();
  qreal x = kInset;
  for (int i = 0; i < labels_.size(); ++i) {
    const qreal w = widths[static_cast<size_t>(i)];
    const QRectF seg(x, kInset, w, height() - 2 * kInset);
    const qreal t = highlight_[static_cast<size_t>(i)]->value();
    // The highlight fades by alpha: at t = 0.5 the border's 0x66 (0.4) becomes 0.2. During a
    // change the old and the new segment can both be partly lit.
    if (t > 0) {
      p.setPen(QPen(colors::withOpacity(0x66C21E4A, 0x66 / 255.0 * t), 1));
      p.setBrush(colors::withOpacity(0x38C21E4A, 0x38 / 255.0 * t));
      p.drawRoundedRect(seg.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    const bool selected = i == selected_;
    p.setFont(segmentFont(selected));
    p.setPen(kit::mix(argb(colors::kTextSecondary), argb(colors::kText), t));
    p.drawText(seg, Qt::AlignCenter, labels_[i]);
    if (keyboardFocus_ && hasFocus() && i == focused_) {
      p.setPen(QPen(argb(colors::kRose), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(seg.adjusted(1, 1, -1, -1), 9, 9);
    }
    x += w;
  }
}

void VSegmentedBase::keyPressEvent(QKeyEvent* event) {
  const int count = static_cast<int>(labels_.size());
  int step = 0;
  switch (event->key()) {
  case Qt::Key_Left:
  case Qt::Key_Up:
    step = -1;
    break;
  case Qt::Key_Right:
  case Qt::Key_Down:
    step = 1;
    break;
  case Qt::Key_Space:
  case Qt::Key_Return:
  case Qt::Key_Enter:
    event->accept();
    if (focused_ >= 0 && focused_ < count) tapped(focused_); // last: the screen may rebuild and delete this control
    return;
  default:
    QWidget::keyPressEvent(event);
    return;
  }
  event->accept();
  if (count == 0) return;
  // Adding count before taking the remainder makes the row wrap: from 0 of 3, Left gives (0 - 1 +
  // 3) % 3 = 2.
  focused_ = ((focused_ < 0 ? selected_ : focused_) + step + count) % count;
  keyboardFocus_ = true;
  QAccessibleEvent moved(this, QAccessible::Focus);
  moved.setChild(focused_);
  QAccessible::updateAccessibility(&moved);
  update();
}

void VSegmentedBase::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  // Each arrival of focus starts at the selection, or at the first segment if nothing is selected.
  // With no labels this is 0, which the range check in keyPressEvent stops from being reported.
  focused_ = selected_ >= 0 ? selected_ : 0;
  update();
  QWidget::focusInEvent(event);
}

void VSegmentedBase::focusOutEvent(QFocusEvent* event) {
  keyboardFocus_ = false;
  update();
  QWidget::focusOutEvent(event);
}

void VSegmentedBase::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? segmentAt(event->position().toPoint()) : -1;
  event->accept();
}

// A tap needs press and release on the same segment; sliding to another one cancels it. pressed_
// is cleared before tapped(), whose callback may delete this control.
void VSegmentedBase::mouseReleaseEvent(QMouseEvent* event) {
  const int index = segmentAt(event->position().toPoint());
  const bool isTap = event->button() == Qt::LeftButton && index >= 0 && index == pressed_;
  pressed_ = -1;
  event->accept();
  if (isTap) {
    tapped(index);
  }
}

void VSegmentedBase::mouseMoveEvent(QMouseEvent* event) {
  setCursor(segmentAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QWidget::mouseMoveEvent(event);
}

// The window can differ between shows if the control was reparented, so the filter moves to the
// current one. A control that is its own window is not watched.
void VSegmentedBase::showEvent(QShowEvent* event) {
  QWidget* top = window();
  if (top != watchedWindow_ && top != this) {
    if (watchedWindow_ != nullptr) {
      watchedWindow_->removeEventFilter(this);
    }
    watchedWindow_ = top;
    watchedWindow_->installEventFilter(this);
  }
  updateGeometry();
  QWidget::showEvent(event);
}

bool VSegmentedBase::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) {
    // The padding may have changed with the window's width; the vertical policy is Fixed, so the
    // layout must ask for the size hint again.
    updateGeometry();
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace velmo
