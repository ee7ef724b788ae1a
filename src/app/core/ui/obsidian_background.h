#pragma once

#include "core/ui/obsidian_painter.h"

#include <QWidget>

namespace velmo {

// Fills its area with the application background and holds one child over it.
class ObsidianBackground : public QWidget {
  Q_OBJECT

public:
  explicit ObsidianBackground(QWidget* child = nullptr, QWidget* parent = nullptr);

  void setChild(QWidget* child);
  QWidget* child() const { return child_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  ObsidianPainter painter_;
  QWidget* child_ = nullptr;
};

} // namespace velmo
