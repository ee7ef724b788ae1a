#pragma once

#include "core/store/model.h"

#include <QRect>

class QPainter;

namespace velmo {

class NotesSession;

// A trashed task as a row of the trash list: a check-circle icon, the title in secondary text colour, and two icon
// buttons — restore, and delete forever (at once, without confirmation). Painted by the trash list's delegate.
class TrashTaskTile {
public:
  static constexpr int kHeight = 52;
  enum class Part { none, restore, deleteForever };

  struct Geometry {
    QRect icon;
    QRect title;
    QRect restore;
    QRect deleteForever;
  };

  // "task-" and the task id.
  static QString automationId(const Task& task);
  static QString shownTitle(const Task& task, bool english);
  static QString tooltip(Part part, bool english);
  static Geometry geometry(const QRect& row);
  static Part partAt(const QRect& row, const QPoint& point);
  static void paint(QPainter& painter, const QRect& row, const Task& task, bool english, bool rowHovered,
                    Part hoveredPart);
  // Runs what a tap on `part` does.
  static void activate(Part part, const Task& task, NotesSession& session);
};

} // namespace velmo
