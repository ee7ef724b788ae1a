#pragma once

#include <QProxyStyle>

namespace velmo {

// The application style: Fusion underneath, with the program's own check boxes, radio buttons, tooltip delay and
// translucent pop-ups (rounded menus and tooltips need a see-through window behind their corners).
class VelmoStyle : public QProxyStyle {
  Q_OBJECT

public:
  VelmoStyle();

  static constexpr int kTooltipDelayMs = 400;
  static constexpr int kIndicatorSize = 18;

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
};

} // namespace velmo
