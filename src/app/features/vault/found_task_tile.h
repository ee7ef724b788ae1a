#pragma once

#include "core/store/note_search.h"

#include <QDate>
#include <QRect>

class QPainter;

namespace velmo {

// A task found by a search, as a row of the results: its check showing whether it is done, the title with the
// matched words marked (muted and struck through when done), the due badge, and under them the matching fragment
// of its details. Painted by the note list's delegate; a tap anywhere opens the task's card.
class FoundTaskTile {
public:
  static constexpr int kOneLineHeight = 52;
  static constexpr int kTwoLineHeight = 70;

  struct Geometry {
    QRect tile;
    QRect check;
    QRect title;
    QRect badge;    // empty without a due date
    QRect fragment; // empty without a matching fragment
  };

  static int height(const TaskHit& hit);
  static Geometry geometry(const QRect& row, const TaskHit& hit, const QString& dueLabel);
  static void paint(QPainter& painter, const QRect& row, const TaskHit& hit, QDate today, bool english, bool hovered,
                    bool selected);
};

} // namespace velmo
