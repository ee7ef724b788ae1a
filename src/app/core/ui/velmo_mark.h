#pragma once

#include "core/ui/mark_painter.h"

#include <QPixmap>
#include <QWidget>

namespace velmo {

// The brand mark at a fixed square size. It never changes, so it is painted once and then blitted.
class VelmoMark : public QWidget {
  Q_OBJECT

public:
  explicit VelmoMark(int size = 72, QWidget* parent = nullptr);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int size_;
  QPixmap cache_;
};

} // namespace velmo
