#pragma once

#include "core/theme/material_icon.h"

#include <QColor>
#include <QWidget>

namespace velmo {

// A glyph icon at a fixed pixel size and colour, as a widget for layouts.
class IconView : public QWidget {
  Q_OBJECT

public:
  IconView(Icon icon, int pixelSize, const QColor& color, QWidget* parent = nullptr);

  void setIcon(Icon icon);
  void setColor(const QColor& color);
  Icon icon() const { return icon_; }
  QSize sizeHint() const override { return {size_, size_}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Icon icon_;
  int size_;
  QColor color_;
};

} // namespace velmo
