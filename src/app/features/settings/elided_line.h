#pragma once

#include "core/theme/text_styles.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace velmo {

// One line of text, as wide as the text when there is room and cut with an ellipsis when there is not; the full
// text stays in the tooltip.
class ElidedLine : public QWidget {
  Q_OBJECT

public:
  ElidedLine(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

  QString text() const { return text_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  // The font and height of the style; again when the text size changes.
  void applyStyle();

  QString text_;
  TextStyle style_;
};

} // namespace velmo
