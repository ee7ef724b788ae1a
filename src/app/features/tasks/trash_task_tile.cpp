/*
 * Lays out, paints and hit-tests one trashed task, and runs its two actions. It keeps no state:
 * the caller passes the row, the task and the hovered part each time. Painting and hit testing
 * share one geometry, so a button reacts exactly where it is drawn. A tap goes from point to part
 * with partAt(), and from part to session call with activate().
 */
#include "features/tasks/trash_task_tile.h"

#include "core/state/notes_session.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/kit_paint.h"

#include <QPainter>

namespace velmo {

using colors::argb;

namespace {
constexpr int kButton = 30;
} // namespace

// The prefix differs from the "t-" of rows in the tasks list, so the two kinds of id are not
// interchangeable.
QString TrashTaskTile::automationId(const Task& task) {
  return QStringLiteral("task-") + task.id;
}

QString TrashTaskTile::shownTitle(const Task& task, bool english) {
  if (!task.title.isEmpty()) return task.title;
  return english ? QStringLiteral("Untitled task") : QStringLiteral("Задача без названия");
}

QString TrashTaskTile::tooltip(Part part, bool english) {
  switch (part) {
  case Part::restore:
    return english ? QStringLiteral("Restore task") : QStringLiteral("Восстановить задачу");
  case Part::deleteForever:
    return english ? QStringLiteral("Delete forever") : QStringLiteral("Удалить навсегда");
  case Part::none:
    break;
  }
  return {};
}

// In a row 300 wide and 52 high at the origin, the middle is 25, the icon spans x 12 to 29, delete
// takes 264 to 293 and restore 232 to 261. The title starts at 42 and is 182 wide, ending 8 pixels
// short of restore. The added ones are there because QRect::right() is the last pixel inside, not
// the edge after it.
TrashTaskTile::Geometry TrashTaskTile::geometry(const QRect& row) {
  Geometry g;
  const int middle = row.center().y();
  g.icon = QRect(row.left() + 12, middle - 9, 18, 18);
  // The same button places as a trashed note's row above it, so the two columns of buttons line up.
  g.deleteForever = QRect(row.right() + 1 - 6 - kButton, middle - kButton / 2, kButton, kButton);
  g.restore = g.deleteForever.translated(-(kButton + 2), 0);
  // The width stops at zero in a row too narrow for the buttons, rather than turning negative.
  g.title =
      QRect(g.icon.right() + 1 + 12, row.top(), std::max(0, g.restore.left() - 8 - g.icon.right() - 13), row.height());
  return g;
}

// Anything outside the two buttons, icon and title included, counts as none.
TrashTaskTile::Part TrashTaskTile::partAt(const QRect& row, const QPoint& point) {
  const Geometry g = geometry(row);
  if (g.restore.contains(point)) return Part::restore;
  if (g.deleteForever.contains(point)) return Part::deleteForever;
  return Part::none;
}

void TrashTaskTile::paint(QPainter& p, const QRect& row, const Task& task, bool english, bool rowHovered,
                          Part hoveredPart) {
  const Geometry g = geometry(row);
  // The painter belongs to the caller and is shared between rows, so pen, brush, font and render
  // hint are put back at the end.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (rowHovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(argb(colors::kHover));
    p.drawRoundedRect(QRectF(row).adjusted(0, 2, 0, -2), 12, 12);
  }
  kit::drawIcon(p, icons::kCheckCircle, QRectF(g.icon), argb(colors::kTextMuted), 18);
  const QFont font = TextStyles::body().font;
  p.setFont(font);
  p.setPen(argb(colors::kTextSecondary));
  p.drawText(g.title, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(font).elidedText(shownTitle(task, english), Qt::ElideRight, g.title.width()));
  // The highlight goes down before the icon, which would otherwise be covered by it.
  const auto button = [&p, hoveredPart](Part part, const QRect& box, Icon icon, const QColor& color) {
    if (hoveredPart == part) {
      p.setPen(Qt::NoPen);
      p.setBrush(argb(0x14FFFFFF));
      p.drawRoundedRect(QRectF(box), 10, 10);
    }
    kit::drawIcon(p, icon, QRectF(box), color, 18);
  };
  button(Part::restore, g.restore, icons::kRestore, argb(colors::kTextSecondary));
  button(Part::deleteForever, g.deleteForever, icons::kDeleteForever, argb(colors::kDanger));
  p.restore();
}

void TrashTaskTile::activate(Part part, const Task& task, NotesSession& session) {
  switch (part) {
  case Part::restore:
    session.restoreTask(task);
    break;
  case Part::deleteForever:
    session.deleteTaskForever(task);
    break;
  case Part::none:
    break;
  }
}

} // namespace velmo
