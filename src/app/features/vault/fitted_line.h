#pragma once

#include "core/theme/text_styles.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace velmo {

// One line of text that never wraps: when the text is wider than the line, the font steps down a pixel at a time
// to `minPixelSize`, and what still does not fit is cut with an ellipsis. The full text is then in the tooltip.
class FittedLine : public QWidget {
  Q_OBJECT

public:
  FittedLine(const TextStyle& style, int minPixelSize, QWidget* parent = nullptr);

  void setText(const QString& text);
  QString text() const { return text_; }
  // The font the text is drawn in at the current width.
  QFont shownFont() const;
  // Whether the text is drawn whole (perhaps smaller) rather than cut.
  bool showsWholeText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void updateToolTip();
  // The font and height of the style; again when the text size changes.
  void applyStyle();

  TextStyle style_;
  int minPixelSize_;
  qreal smallestShare_; // minPixelSize_ as a share of the style's size
  QString text_;
};

} // namespace velmo
