#pragma once

#include "core/theme/text_styles.h"

#include <QLabel>

namespace velmo {

// A plain-text label in one style of the type scale (font, colour and, for wrapped text, its line height).
class StyledLabel : public QLabel {
  Q_OBJECT

public:
  StyledLabel(const QString& text, const TextStyle& style, QWidget* parent = nullptr);

  void setStyle(const TextStyle& style);
  void setColor(const QColor& color);
  // Wrapped text is laid out with the style's line height rather than the font's own spacing.
  void setText(const QString& text);
  void setWrapping(bool wrap);
  QString plainText() const { return plain_; }

private:
  void render();

  TextStyle style_;
  QString plain_;
};

} // namespace velmo
