/*
 * Keeps the raw text and the style as the single source and rebuilds font, palette and label
 * content from both in one render step. Each setter stores its change and then renders, and a
 * change of the text size setting takes the same path through setStyle.
 */
#include "core/ui/styled_label.h"

#include "core/ui/text_size_watch.h"

namespace velmo {

StyledLabel::StyledLabel(const QString& text, const TextStyle& style, QWidget* parent)
    : QLabel(parent), style_(style), plain_(text) {
  setTextInteractionFlags(Qt::NoTextInteraction);
  render();
  whenTextSizeChanges(*this, [this] { setStyle(style_.atCurrentTextSize()); });
}

void StyledLabel::setStyle(const TextStyle& style) {
  style_ = style;
  render();
}

void StyledLabel::setColor(const QColor& color) {
  style_.color = color;
  render();
}

void StyledLabel::setText(const QString& text) {
  plain_ = text;
  render();
}

void StyledLabel::setWrapping(bool wrap) {
  setWordWrap(wrap);
  render();
}

void StyledLabel::render() {
  setFont(style_.font);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, style_.color);
  p.setColor(QPalette::Text, style_.color);
  setPalette(p);
  if (wordWrap()) {
    // Rich text is the only way a QLabel honours a line height; the text itself is escaped.
    setTextFormat(Qt::RichText);
    // The call is qualified because this class's own setText would store the markup as plain text
    // and render again without end.
    QLabel::setText(QStringLiteral("<div style=\"line-height:%1px\">%2</div>")
                        .arg(style_.lineHeight)
                        .arg(plain_.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"))));
  } else {
    setTextFormat(Qt::PlainText);
    QLabel::setText(plain_);
  }
}

} // namespace velmo
