/*
 * Draws the rows of the task list, sizes them and turns mouse releases into signals. Titles and
 * due labels are worked out once per task and cached by textsOf(). From these, tileGeometry()
 * computes where each part of a task row goes, and sizing, painting and hit testing all use that
 * one result, so a tap lands on what is drawn. Clicks are only reported: the delegate does not
 * change a task or the model itself.
 */
#include "features/tasks/task_row_delegate.h"

#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/kit_paint.h"
#include "core/ui/v_badge.h"
#include "features/tasks/group_header.h"
#include "features/tasks/task_check.h"
#include "features/tasks/task_list_model.h"
#include "features/tasks/task_texts.h"

#include <QAbstractItemView>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace velmo {

using colors::argb;

namespace {

constexpr int kSidePad = 12;
constexpr int kDotSize = 8;
constexpr int kLinkSize = 16;
constexpr int kGap = 8;
constexpr int kTitleLine = 22;

// A row's height depends on its width, and the option's rectangle need not hold the final width
// while sizes are being asked for. The viewport's width is used when the view is known.
int viewportWidth(const QStyleOptionViewItem& option) {
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) return view->viewport()->width();
  return option.rect.width();
}

// Lays out `text` in at most two lines of `width`, the second cut with an ellipsis.
void drawTwoLines(QPainter& p, const QRect& box, const QString& text, const QFont& font) {
  const QFontMetrics metrics(font);
  if (metrics.horizontalAdvance(text) <= box.width()) {
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, text);
    return;
  }
  QTextLayout layout(text, font);
  layout.beginLayout();
  // Only the first line is laid out, to find where the text wraps. The rest becomes one string
  // that is cut with an ellipsis.
  QTextLine first = layout.createLine();
  first.setLineWidth(box.width());
  layout.endLayout();
  const QString firstText = text.left(first.textLength());
  // Trimming removes the space at the break, which would otherwise indent the second line.
  const QString rest = text.mid(first.textLength()).trimmed();
  const int line = VelmoFonts::grown(kTitleLine);
  // Centres the pair of lines: with a line height of 22 in a box 60 high, the first starts (60 -
  // 44) / 2 = 8 pixels down.
  const int top = box.top() + (box.height() - 2 * line) / 2;
  p.drawText(QRect(box.left(), top, box.width(), line), Qt::AlignVCenter | Qt::AlignLeft, firstText.trimmed());
  p.drawText(QRect(box.left(), top + line, box.width(), line), Qt::AlignVCenter | Qt::AlignLeft,
             metrics.elidedText(rest, Qt::ElideRight, box.width()));
}

} // namespace

// The model is held by reference and must outlive the delegate.
TaskRowDelegate::TaskRowDelegate(const TaskListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), today_(QDate::currentDate()) {}

void TaskRowDelegate::setContext(QDate today, bool english) {
  today_ = today;
  english_ = english;
  // The cached labels and overdue marks depend on the day and the language, so none of them may
  // survive a change.
  texts_.clear();
}

// Entries are found by id alone, whatever the task now holds, so the cache must also be emptied
// when a task's title or date changes. The result refers into the cache: do not hold it across a
// call that may add or clear entries.
const TaskRowDelegate::RowTexts& TaskRowDelegate::textsOf(const Task& task) const {
  auto found = texts_.find(task.id);
  if (found == texts_.end()) {
    found = texts_.insert(task.id, {TaskTexts::shownTitle(task, english_), TaskTexts::dueLabel(task, today_, english_),
                                    TaskTexts::overdue(task, today_)});
  }
  return found.value();
}

// Places the parts from both ends inwards: check and priority dot from the left, due badge and
// link icon from the right. The title gets what is left. Parts the task does not have stay empty,
// which is how paintTask() knows to skip them.
TaskRowDelegate::TileGeometry TaskRowDelegate::tileGeometry(const QRect& row, const Task& task) const {
  TileGeometry g;
  g.tile = row.adjusted(0, 2, 0, -2);
  const int middle = g.tile.center().y();
  g.check = QRect(g.tile.left() + 2, middle - TaskCheck::kTapSize / 2, TaskCheck::kTapSize, TaskCheck::kTapSize);
  // QRect::right() is the last pixel inside, hence the + 1. In a row starting at 0 the check
  // covers 2 to 41 and the next part starts at 46; with a dot there, the title starts at 62.
  int left = g.check.right() + 1 + 4;
  int right = g.tile.right() + 1 - kSidePad;
  const RowTexts& texts = textsOf(task);
  if (task.due) {
    const QSize badge = VBadge::sizeFor(texts.due, icons::kCalendarToday);
    g.badge = QRect(right - badge.width(), middle - badge.height() / 2, badge.width(), badge.height());
    // In a row 400 wide the right limit starts at 388; a badge 90 wide then begins at 298 and
    // moves the limit to 290.
    right = g.badge.left() - kGap;
  }
  if (task.noteId) {
    g.link = QRect(right - kLinkSize, middle - kLinkSize / 2, kLinkSize, kLinkSize);
    right = g.link.left() - kGap;
  }
  if (task.priority == TaskPriority::high) {
    g.dot = QRect(left, middle - kDotSize / 2, kDotSize, kDotSize);
    left = g.dot.right() + 1 + kGap;
  }
  // The lower bound of zero keeps a very narrow row from giving the title a negative width.
  g.title = QRect(left, g.tile.top(), std::max(0, right - left - 2), g.tile.height());
  g.twoLines = QFontMetrics(TextStyles::body().font).horizontalAdvance(texts.title) > g.title.width();
  return g;
}

QSize TaskRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int width = viewportWidth(option);
  rowWidth_ = width;
  const Task* task = model_.taskAt(index.row());
  if (task == nullptr) return {width, VelmoFonts::grown(kHeaderHeight)};
  // The height passed in only shifts parts vertically. Whether the title needs two lines depends
  // on the width, so the one-line height will do for the test.
  const TileGeometry g = tileGeometry(QRect(0, 0, width, VelmoFonts::grown(kOneLineHeight)), *task);
  return {width, VelmoFonts::grown(g.twoLines ? kTwoLineHeight : kOneLineHeight)};
}

void TaskRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The index's row is used directly as a row of model_, so the view must show that model without
  // a sorting or filtering proxy between them.
  if (const Task* task = model_.taskAt(index.row())) {
    paintTask(*painter, option, *task);
  } else {
    paintHeader(*painter, option, index);
  }
}

void TaskRowDelegate::paintHeader(QPainter& p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto group = static_cast<TaskGroup>(index.data(TaskListModel::GroupRole).toInt());
  // Only the done group gets a value for `expanded`, as it is the one group that can be collapsed.
  GroupHeader::Look look{
      .title = TaskTexts::groupTitle(group, english_),
      .count = index.data(TaskListModel::CountRole).toLongLong(),
      .danger = group == TaskGroup::overdue,
      .expanded = group == TaskGroup::done ? std::optional(model_.showsCompleted()) : std::nullopt,
  };
  GroupHeader::paint(p, option.rect, look, option.state & (QStyle::State_MouseOver | QStyle::State_Selected));
  kit::drawRowFocusRing(p, option, GroupHeader::highlight(option.rect), 10);
}

void TaskRowDelegate::paintTask(QPainter& p, const QStyleOptionViewItem& option, const Task& task) const {
  const TileGeometry g = tileGeometry(option.rect, task);
  const RowTexts& texts = textsOf(task);
  // The view goes on using this painter for other rows, so pen, brush, font and render hint are
  // put back at the end.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const bool hovered = option.state & QStyle::State_MouseOver;
  const bool current = option.state & QStyle::State_Selected;
  if (hovered || current) {
    p.setPen(Qt::NoPen);
    // The selected row's fill wins when the pointer is over it as well.
    p.setBrush(argb(current ? 0x14FFFFFF : colors::kHover));
    p.drawRoundedRect(QRectF(g.tile), 12, 12);
  }
  kit::drawRowFocusRing(p, option, QRectF(g.tile), 12);
  TaskCheck::paint(p, g.check, task.done ? 1.0 : 0.0, hovered);
  if (!g.dot.isEmpty()) {
    p.setPen(Qt::NoPen);
    p.setBrush(argb(colors::kWine));
    p.drawEllipse(g.dot);
  }
  QFont titleFont = TextStyles::body().font;
  titleFont.setStrikeOut(task.done);
  p.setFont(titleFont);
  p.setPen(task.done ? argb(colors::kTextMuted) : argb(colors::kText));
  if (g.twoLines) {
    drawTwoLines(p, g.title, texts.title, titleFont);
  } else {
    p.drawText(g.title, Qt::AlignVCenter | Qt::AlignLeft, texts.title);
  }
  if (!g.link.isEmpty()) {
    kit::drawIcon(p, icons::kLink, QRectF(g.link), argb(colors::kTextMuted), kLinkSize);
  }
  if (!g.badge.isEmpty()) {
    VBadge::paint(p, QRectF(g.badge), texts.due, texts.overdue ? VBadgeTone::danger : VBadgeTone::neutral,
                  icons::kCalendarToday);
  }
  p.restore();
}

bool TaskRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* /*model*/, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  // Acts on release, not press. Returning false tells the view that the event was not handled
  // here.
  if (event->type() != QEvent::MouseButtonRelease) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) return false;
  const Task* task = model_.taskAt(index.row());
  if (task == nullptr) {
    // The other headers do not react to clicks.
    if (model_.groupAt(index.row()) != TaskGroup::done) return false;
    // Queued, so the signal goes out after the view has finished with this event. A receiver may
    // then reset the model without pulling the rows from under it.
    QMetaObject::invokeMethod(this, &TaskRowDelegate::completedToggled, Qt::QueuedConnection);
    return true;
  }
  // Copied because the task pointer may no longer be valid when the queued call runs.
  const QString id = task->id;
  // The whole 40-pixel tap area counts as the check, not just the drawn circle; a click elsewhere
  // in the row opens the task.
  const bool onCheck = tileGeometry(option.rect, *task).check.contains(mouse->position().toPoint());
  QMetaObject::invokeMethod(
      this, [this, id, onCheck] { onCheck ? emit checkTapped(id) : emit openRequested(id); }, Qt::QueuedConnection);
  return true;
}

} // namespace velmo
