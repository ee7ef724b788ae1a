/*
 * Lays one child without margins over a picture that the painter member caches by size and pixel
 * ratio, so repaints alone do not compute it again.
 */
#include "core/ui/obsidian_background.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace velmo {

ObsidianBackground::ObsidianBackground(QWidget* child, QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setChild(child);
}

void ObsidianBackground::setChild(QWidget* child) {
  // Passing the current child again must stop here, or it would be deleted and then added.
  if (child_ == child) {
    return;
  }
  delete child_;
  child_ = child;
  if (child_ != nullptr) {
    layout()->addWidget(child_);
  }
}

void ObsidianBackground::paintEvent(QPaintEvent*) {
  QPainter p(this);
  painter_.paint(p, size(), devicePixelRatioF());
}

} // namespace velmo
