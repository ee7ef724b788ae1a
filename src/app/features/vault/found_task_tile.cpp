/*
 * Lays out and paints a task found by a search, with the matches marked in its title and in an
 * optional fragment line below. paint gets its rectangles from geometry, and whether hit.fragment
 * is empty decides both the height and the layout, so the two stay in step. Nothing is kept
 * between calls.
 */
#include "features/vault/found_task_tile.h"

#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/v_badge.h"
#include "features/tasks/task_check.h"
#include "features/tasks/task_texts.h"
#include "features/vault/list_tile_style.h"
#include "features/vault/marked_line.h"

#include <QPainter>

namespace velmo {

using colors::argb;

namespace {

// Free space between the title and the due badge.
constexpr int kGap = 8;

} // namespace

int FoundTaskTile::height(const TaskHit& hit) {
  return hit.fragment.isEmpty() ? kOneLineHeight : kTwoLineHeight;
}

// Everything on the title line is centred 11 below lineTop, the middle of its 22 pixels. With two
// lines the title starts 8 below the tile's top and the fragment 24 further down, so it ends at 8
// + 24 + 18 = 50. QRect::right() is the last pixel inside, hence each + 1.
FoundTaskTile::Geometry FoundTaskTile::geometry(const QRect& row, const TaskHit& hit, const QString& dueLabel) {
  Geometry g;
  g.tile = row.adjusted(0, 2, 0, -2);
  const bool twoLines = !hit.fragment.isEmpty();
  const int lineTop = twoLines ? g.tile.top() + 8 : g.tile.center().y() - 11;
  g.check = QRect(g.tile.left() + 2, lineTop + 11 - TaskCheck::kTapSize / 2, TaskCheck::kTapSize, TaskCheck::kTapSize);
  const int left = g.check.right() + 1 + 2;
  int right = g.tile.right() + 1 - kTilePad;
  if (hit.task.due) {
    const QSize badge = VBadge::sizeFor(dueLabel, icons::kCalendarToday);
    g.badge = QRect(right - badge.width(), lineTop + 11 - badge.height() / 2, badge.width(), badge.height());
    // The badge takes its width from the title only; the fragment runs on beneath it. In a narrow
    // row the title's width stops at 0.
    right = g.badge.left() - kGap;
  }
  g.title = QRect(left, lineTop, std::max(0, right - left), 22);
  if (twoLines) g.fragment = QRect(left, lineTop + 24, std::max(0, g.tile.right() + 1 - kTilePad - left), 18);
  return g;
}

void FoundTaskTile::paint(QPainter& p, const QRect& row, const TaskHit& hit, QDate today, bool english, bool hovered,
                          bool selected) {
  const Task& task = hit.task;
  // The label comes before the geometry because its text sets the badge's width.
  const QString due = TaskTexts::dueLabel(task, today, english);
  const Geometry g = geometry(row, hit, due);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  if (hovered || selected) {
    p.setPen(Qt::NoPen);
    p.setBrush(argb(selected ? 0x14FFFFFF : colors::kHover));
    p.drawRoundedRect(QRectF(g.tile), kTileRadius, kTileRadius);
  }
  TaskCheck::paint(p, g.check, task.done ? 1.0 : 0.0, false);

  const QColor markBackground = colors::withOpacity(colors::kWine, 0.45);
  QFont titleFont = TextStyles::body().font;
  titleFont.setStrikeOut(task.done);
  p.setFont(titleFont);
  const bool untitled = task.title.trimmed().isEmpty();
  const QColor titleColor = task.done || untitled ? argb(colors::kTextMuted) : argb(colors::kText);
  MarkedLine(TaskTexts::shownTitle(task, english), untitled ? QList<TextMark>() : hit.titleMarks,
             QFontMetrics(titleFont), g.title.width())
      .draw(p, g.title, titleColor, argb(colors::kText), markBackground);
  if (!g.fragment.isEmpty()) {
    const QFont small = tileSmallFont();
    p.setFont(small);
    MarkedLine(hit.fragment, hit.fragmentMarks, QFontMetrics(small), g.fragment.width())
        .draw(p, g.fragment, argb(colors::kTextMuted), argb(colors::kText), markBackground);
  }
  if (!g.badge.isEmpty()) {
    VBadge::paint(p, QRectF(g.badge), due, TaskTexts::overdue(task, today) ? VBadgeTone::danger : VBadgeTone::neutral,
                  icons::kCalendarToday);
  }
  p.restore();
}

} // namespace velmo
