#pragma once

#include "core/store/note_summary.h"

#include <QColor>
#include <QList>
#include <QString>

class QFontMetrics;
class QPainter;
class QRect;

namespace velmo {

// One line of text with some runs marked (the words a search matched), cut to a width so that the first mark stays
// in sight: a line whose first mark would be elided starts shortly before it, after an ellipsis.
class MarkedLine {
public:
  MarkedLine(const QString& text, const QList<TextMark>& marks, const QFontMetrics& metrics, int width);

  const QString& text() const { return text_; }
  const QList<TextMark>& marks() const { return marks_; }

  // Draws the line left-aligned and vertically centred in `box` with the painter's font: marks on a tinted
  // background in `markColor`, the rest in `color`.
  void draw(QPainter& painter, const QRect& box, const QColor& color, const QColor& markColor,
            const QColor& markBackground) const;

private:
  QString text_;
  QList<TextMark> marks_;
};

} // namespace velmo
