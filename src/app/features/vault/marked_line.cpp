/*
 * Prepares a line with highlighted ranges for a given width and paints it. The constructor may
 * drop the start of the text so the first mark is visible, then elides the end and moves or trims
 * the marks to match. Drawing puts down the mark backgrounds first and the text over them, run by
 * run. Marks are expected in ascending order.
 */
#include "features/vault/marked_line.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <algorithm>

namespace velmo {
namespace {

const QString kEllipsis = QStringLiteral("…");
// Words of context kept before the first mark when the line has to start later.
constexpr int kContextChars = 12;

} // namespace

MarkedLine::MarkedLine(const QString& text, const QList<TextMark>& marks, const QFontMetrics& metrics, int width) {
  QString shown = text;
  QList<TextMark> shifted = marks;
  if (!marks.isEmpty()) {
    const TextMark& first = marks.front();
    // What counts is whether the whole first mark fits, measured to its end.
    const bool hidden = metrics.horizontalAdvance(text.left(first.start + first.length)) > width;
    if (hidden && first.start > kContextChars) {
      // Counted in characters. With the first mark at 40, the cut is at 28; a space at 31 moves it
      // to 32. After the leading ellipsis the shift is 1 - 32 = -31, so the mark lands at 9.
      qsizetype cut = first.start - kContextChars;
      // Start at a word, not inside one.
      const qsizetype space = text.indexOf(u' ', cut);
      if (space >= 0 && space < first.start) cut = space + 1;
      shown = kEllipsis + text.mid(cut);
      const qsizetype shift = kEllipsis.size() - cut;
      shifted.clear();
      for (const TextMark& mark : marks) {
        if (mark.start >= cut) shifted.append({mark.start + shift, mark.length});
      }
    }
  }
  text_ = metrics.elidedText(shown, Qt::ElideRight, width);
  // Elision replaces the tail with an ellipsis; marks past the kept part go, a mark cut by it is shortened.
  const qsizetype kept = text_ == shown ? shown.size() : std::max<qsizetype>(0, text_.size() - 1);
  for (const TextMark& mark : shifted) {
    const qsizetype end = std::min(mark.start + mark.length, kept);
    if (end > mark.start) marks_.append({mark.start, end - mark.start});
  }
}

// The painter must already have the font the line was measured with, or the text may not fit the
// box.
void MarkedLine::draw(QPainter& painter, const QRect& box, const QColor& color, const QColor& markColor,
                      const QColor& markBackground) const {
  const QFontMetrics metrics(painter.font());
  const int height = std::min(box.height(), metrics.height() + 2);
  const int top = box.top() + (box.height() - height) / 2;
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(markBackground);
  for (const TextMark& mark : marks_) {
    const int left = box.left() + metrics.horizontalAdvance(text_.left(mark.start));
    const int markWidth = metrics.horizontalAdvance(text_.mid(mark.start, mark.length));
    painter.drawRoundedRect(QRectF(left - 1, top, markWidth + 2, height), 3, 3);
  }
  painter.restore();

  qsizetype at = 0;
  int x = box.left();
  // Draws from the last position up to end and moves on; empty runs are skipped. A mark at 5 of
  // length 3 in 20 characters gives the runs 0–5, 5–8 and 8–20.
  const auto drawRun = [&](qsizetype end, const QColor& runColor) {
    if (end <= at) return;
    const QString run = text_.mid(at, end - at);
    painter.setPen(runColor);
    painter.drawText(QRect(x, box.top(), box.right() - x + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, run);
    x += metrics.horizontalAdvance(run);
    at = end;
  };
  for (const TextMark& mark : marks_) {
    drawRun(mark.start, color);
    drawRun(mark.start + mark.length, markColor);
  }
  drawRun(text_.size(), color);
}

} // namespace velmo
