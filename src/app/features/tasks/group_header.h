#pragma once

#include <QRect>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace velmo {

// The header row of a group of rows: the title as an overline (danger red for an alarming group), the count in
// caption style, and for a group that folds a chevron (down when expanded, right when folded).
class GroupHeader {
public:
  struct Look {
    QString title;
    qlonglong count = 0;
    bool danger = false;
    std::optional<bool> expanded; // none: the group does not fold
  };

  // `highlighted`: the pointer is over a header that folds.
  static void paint(QPainter& p, const QRect& row, const Look& look, bool highlighted);
  // Where the header's highlight (and a keyboard focus ring) goes within its row.
  static QRectF highlight(const QRect& row);
};

} // namespace velmo
