#include "core/ui/right_flow_layout.h"

#include <QWidget>
#include <algorithm>

namespace velmo {

RightFlowLayout::RightFlowLayout(int spacing, QWidget* parent, bool flushLeft)
    : QLayout(parent), gap_(spacing), flushLeft_(flushLeft) {
  setContentsMargins(0, 0, 0, 0);
}

RightFlowLayout::~RightFlowLayout() {
  qDeleteAll(items_);
}

// A change of the items invalidates the layout, as Qt's own layouts do: otherwise the parent is laid out again
// only when something else asks, and a chip added to an unchanged row keeps the size and place of a new widget.
void RightFlowLayout::addItem(QLayoutItem* item) {
  items_.append(item);
  invalidate();
}

QLayoutItem* RightFlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* taken = items_.takeAt(index);
  invalidate();
  return taken;
}

QSize RightFlowLayout::sizeHint() const {
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : items_) {
    width += item->sizeHint().width() + (width > 0 ? gap_ : 0);
    height = std::max(height, item->sizeHint().height());
  }
  return {width, height};
}

QSize RightFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : items_) {
    size = size.expandedTo(item->minimumSize());
  }
  return size;
}

int RightFlowLayout::heightForWidth(int width) const {
  return arrange(QRect(0, 0, width, 0), false);
}

void RightFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

int RightFlowLayout::arrange(const QRect& rect, bool apply) const {
  // Fill lines left to right in item order, then place each line flush right (or left).
  QList<QList<QLayoutItem*>> lines(1);
  int lineWidth = 0;
  for (QLayoutItem* item : items_) {
    const int w = item->sizeHint().width();
    if (!lines.last().isEmpty() && lineWidth + gap_ + w > rect.width()) {
      lines.append(QList<QLayoutItem*>());
      lineWidth = 0;
    }
    lineWidth += (lines.last().isEmpty() ? 0 : gap_) + w;
    lines.last().append(item);
  }
  int y = rect.y();
  for (const QList<QLayoutItem*>& line : lines) {
    int total = 0;
    int lineHeight = 0;
    for (const QLayoutItem* item : line) {
      total += item->sizeHint().width() + (total > 0 ? gap_ : 0);
      lineHeight = std::max(lineHeight, item->sizeHint().height());
    }
    int x = flushLeft_ ? rect.x() : rect.right() + 1 - std::min(total, rect.width());
    for (QLayoutItem* item : line) {
      const QSize hint = item->sizeHint();
      const int w = std::min(hint.width(), rect.width());
      if (apply) {
        const int top = flushLeft_ ? y + (lineHeight - hint.height()) / 2 : y;
        item->setGeometry(QRect(x, top, w, hint.height()));
      }
      x += w + gap_;
    }
    y += lineHeight + gap_;
  }
  return y - gap_ - rect.y();
}

} // namespace velmo
