/*
 * Measures, paints and handles the mouse for the rows of the note list, asking the model what kind
 * each row is. Painting, hit testing and tooltips of a note share tileGeometry, so a button
 * answers exactly where it is drawn. Mouse moves store the hovered row and part in members, which
 * the next paint reads. A release on a trash button becomes a signal, sent later from the event
 * loop. Trashed tasks, found tasks and headers are left to painters of their own, with only the
 * focus ring added here.
 */
#include "features/vault/note_tile_delegate.h"

#include "core/l10n/l10n.h"
#include "core/store/note_summary.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/kit_paint.h"
#include "core/ui/v_format.h"
#include "features/tasks/group_header.h"
#include "features/vault/found_task_tile.h"
#include "features/vault/list_tile_style.h"
#include "features/vault/marked_line.h"
#include "features/vault/note_list_model.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace velmo {

using colors::argb;

namespace {

// Plain pixels that do not grow with the font, unlike the line heights in tileGeometry.
constexpr int kPinSize = 16;
constexpr int kGap = 6;

QFont titleFont() {
  QFont font = TextStyles::label().font;
  font.setPixelSize(VelmoFonts::scaled(14));
  return font;
}

// The empty text for no part is what tells helpEvent to show nothing.
QString tooltipOf(NoteTileDelegate::Part part, bool english) {
  if (part == NoteTileDelegate::Part::restore)
    return english ? QStringLiteral("Restore") : QStringLiteral("Восстановить");
  if (part == NoteTileDelegate::Part::deleteForever)
    return english ? QStringLiteral("Delete forever") : QStringLiteral("Удалить навсегда");
  return {};
}

} // namespace

// The model has to outlive the delegate. The parent should be the view, since editorEvent casts it
// to repaint on hover.
NoteTileDelegate::NoteTileDelegate(const NoteListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model) {}

// Rectangles that are not set stay empty, which means that the part is not there: no pin, no
// preview, or no buttons outside the trash.
NoteTileDelegate::TileGeometry NoteTileDelegate::tileGeometry(const QRect& row, const NoteSummary& note) const {
  TileGeometry g;
  g.tile = row.adjusted(0, 2, 0, -2);
  // QRect::right() is the last pixel inside, so one is added to get the edge: a tile at 0 that is
  // 300 wide has right() 299 and its edge at 300.
  int right = g.tile.right() + 1 - kTilePad;
  if (inTrash_) {
    const int top = g.tile.center().y() - kButtonSize / 2;
    // Laid out from the right edge inwards: delete, two pixels, restore, then the gap where the
    // text has to end.
    g.deleteForever = QRect(g.tile.right() + 1 - 6 - kButtonSize, top, kButtonSize, kButtonSize);
    g.restore = g.deleteForever.translated(-kButtonSize - 2, 0);
    right = g.restore.left() - kGap;
  }
  const bool twoLines = !note.preview.isEmpty();
  const int line = VelmoFonts::grown(22);
  const int lineTop = twoLines ? g.tile.top() + VelmoFonts::grown(10) : g.tile.center().y() - line / 2;
  const QString age = VFormat::ago(note.updatedAt.toLocal());
  // Measured in the font paintNote draws the age with, because the title gets only the width that
  // the age leaves.
  const int ageWidth = QFontMetrics(tileSmallFont()).horizontalAdvance(age) + 2;
  g.age = QRect(right - ageWidth, lineTop, ageWidth, line);
  int left = g.tile.left() + kTilePad;
  if (note.pinned) {
    g.pin = QRect(left, lineTop + (line - kPinSize) / 2, kPinSize, kPinSize);
    left = g.pin.right() + 1 + kGap;
  }
  // In a very narrow row the age and pin can use up the whole width; the title then gets width 0,
  // not a negative one.
  g.title = QRect(left, lineTop, std::max(0, g.age.left() - kGap - left), line);
  // The preview starts at the tile's padding, under the pin and not under the title, and runs on
  // below the age. In the trash it ends before the buttons.
  if (twoLines)
    g.preview = QRect(g.tile.left() + kTilePad, lineTop + line + 2, std::max(0, right - g.tile.left() - kTilePad),
                      VelmoFonts::grown(18));
  return g;
}

QSize NoteTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int width = option.rect.width();
  if (model_.taskAt(index.row()) != nullptr) return {width, TrashTaskTile::kHeight};
  if (const TaskHit* hit = model_.foundTaskAt(index.row())) return {width, FoundTaskTile::height(*hit)};
  if (model_.headerAt(index.row())) return {width, kHeaderHeight};
  const NoteSummary* note = model_.noteAt(index.row());
  // The choice of height has to match twoLines in tileGeometry, or a preview would be laid out in
  // a row too low for it.
  return {width, VelmoFonts::grown(note != nullptr && !note->preview.isEmpty() ? kTwoLineHeight : kOneLineHeight)};
}

void NoteTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int row = index.row();
  if (const NoteSummary* note = model_.noteAt(row)) {
    paintNote(*painter, option, *note, row);
  } else if (const Task* task = model_.taskAt(row)) {
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The hovered part belongs to one row only, so the others are painted with none.
    TrashTaskTile::paint(*painter, option.rect, *task, english_, hovered,
                         row == hoveredRow_ ? hoveredTaskPart_ : TrashTaskTile::Part::none);
    kit::drawRowFocusRing(*painter, option, QRectF(option.rect).adjusted(0, 2, 0, -2), 12);
  } else if (const TaskHit* hit = model_.foundTaskAt(row)) {
    FoundTaskTile::paint(*painter, option.rect, *hit, QDate::currentDate(), english_,
                         option.state & QStyle::State_MouseOver, option.state & QStyle::State_Selected);
    kit::drawRowFocusRing(*painter, option, QRectF(option.rect).adjusted(0, 2, 0, -2), 12);
  } else if (const std::optional<NoteListModel::Group> group = model_.headerAt(row)) {
    paintHeader(*painter, option, *group);
    kit::drawRowFocusRing(*painter, option, GroupHeader::highlight(option.rect), 10);
  }
}

void NoteTileDelegate::paintHeader(QPainter& p, const QStyleOptionViewItem& option, NoteListModel::Group group) const {
  GroupHeader::Look look;
  if (group == NoteListModel::Group::tasks) {
    look.title = velmo::tr(QStringLiteral("Задачи"), QStringLiteral("Tasks"));
    look.count = model_.foundTaskCount();
    // Set only when there is something to fold: four found tasks get it, three do not.
    if (model_.foundTaskCount() > NoteListModel::kCollapsedTasks) look.expanded = model_.tasksExpanded();
  } else {
    look.title = velmo::tr(QStringLiteral("Заметки"), QStringLiteral("Notes"));
    look.count = model_.noteCount();
  }
  GroupHeader::paint(p, option.rect, look, option.state & QStyle::State_MouseOver);
}

void NoteTileDelegate::paintNote(QPainter& p, const QStyleOptionViewItem& option, const NoteSummary& note,
                                 int row) const {
  const TileGeometry g = tileGeometry(option.rect, note);
  const bool selected = option.state & QStyle::State_Selected;
  const bool hovered = option.state & QStyle::State_MouseOver;
  // Paired with the restore at the end, so that pen, brush and font do not leak into the next row
  // painted.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Selection wins over hover; a selected tile under the mouse looks the same as any other
  // selected one.
  if (selected) {
    p.setPen(QPen(colors::withOpacity(colors::kWine, 0.45), 1));
    p.setBrush(colors::withOpacity(colors::kWine, 0.18));
    // The half pixel inset puts the one pixel outline on pixel centres, so antialiasing does not
    // blur its straight sides.
    p.drawRoundedRect(QRectF(g.tile).adjusted(0.5, 0.5, -0.5, -0.5), kTileRadius, kTileRadius);
  } else if (hovered) {
    p.setPen(Qt::NoPen);
    p.setBrush(argb(colors::kHover));
    p.drawRoundedRect(QRectF(g.tile), kTileRadius, kTileRadius);
  }
  kit::drawRowFocusRing(p, option, QRectF(g.tile), kTileRadius);

  if (!g.pin.isEmpty()) kit::drawIcon(p, icons::kPushPin, QRectF(g.pin), argb(colors::kRose), kPinSize);

  // The trimmed title only decides whether there is one. The note's own text is drawn untrimmed
  // with its marks, while the placeholder gets none, as the marks do not belong to it.
  const QString title = note.title.trimmed();
  const QFont font = titleFont();
  p.setFont(font);
  p.setPen(title.isEmpty() ? argb(colors::kTextSecondary) : argb(colors::kText));
  const QString shownTitle =
      title.isEmpty() ? (english_ ? QStringLiteral("Untitled") : QStringLiteral("Без названия")) : note.title;
  const QColor markBackground = colors::withOpacity(colors::kWine, 0.45);
  MarkedLine(shownTitle, title.isEmpty() ? QList<TextMark>() : note.titleMarks, QFontMetrics(font), g.title.width())
      .draw(p, g.title, p.pen().color(), argb(colors::kText), markBackground);

  const QFont small = tileSmallFont();
  p.setFont(small);
  p.setPen(argb(colors::kTextMuted));
  p.drawText(g.age, Qt::AlignVCenter | Qt::AlignRight, VFormat::ago(note.updatedAt.toLocal()));
  if (!g.preview.isEmpty()) {
    MarkedLine(note.preview, note.previewMarks, QFontMetrics(small), g.preview.width())
        .draw(p, g.preview, argb(colors::kTextMuted), argb(colors::kText), markBackground);
  }

  if (inTrash_) {
    const auto button = [&](Part part, const QRect& box, Icon icon, const QColor& color) {
      // Both conditions are needed: the part alone would light up the same button in every row.
      if (row == hoveredRow_ && hoveredPart_ == part) {
        p.setPen(Qt::NoPen);
        p.setBrush(argb(colors::kHover));
        p.drawRoundedRect(QRectF(box), 9, 9);
      }
      kit::drawIcon(p, icon, QRectF(box), color, 18);
    };
    button(Part::restore, g.restore, icons::kRestore, argb(colors::kTextSecondary));
    button(Part::deleteForever, g.deleteForever, icons::kDeleteForever, argb(colors::kDanger));
  }
  p.restore();
}

// The two pixels between the buttons belong to neither, so a click there counts as one on the row.
NoteTileDelegate::Part NoteTileDelegate::partAt(const TileGeometry& geometry, const QPoint& point) const {
  if (!inTrash_) return Part::none;
  if (geometry.restore.contains(point)) return Part::restore;
  if (geometry.deleteForever.contains(point)) return Part::deleteForever;
  return Part::none;
}

// Returning true keeps the event from the view's own handling. Moves only update the hover, a
// press on a button is swallowed, and a left release on a button runs its action.
bool NoteTileDelegate::editorEvent(QEvent* event, QAbstractItemModel* /*model*/, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease &&
      event->type() != QEvent::MouseButtonPress) {
    return false;
  }
  // The cast relies on the check above, which lets only mouse events through.
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint point = mouse->position().toPoint();
  const int row = index.row();
  Part part = Part::none;
  TrashTaskTile::Part taskPart = TrashTaskTile::Part::none;
  // A row is a note or a task, so at most one of the two parts is other than none.
  if (const NoteSummary* note = model_.noteAt(row)) part = partAt(tileGeometry(option.rect, *note), point);
  if (model_.taskAt(row) != nullptr) taskPart = TrashTaskTile::partAt(option.rect, point);

  if (event->type() == QEvent::MouseMove) {
    if (row != hoveredRow_ || part != hoveredPart_ || taskPart != hoveredTaskPart_) {
      hoveredRow_ = row;
      hoveredPart_ = part;
      hoveredTaskPart_ = taskPart;
      // Repaints the whole viewport, since the row just left has to lose its highlight too, but
      // only when row or part changed, not on each move.
      if (auto* view = qobject_cast<QAbstractItemView*>(parent())) view->viewport()->update();
    }
    return false;
  }
  const bool onButton = part != Part::none || taskPart != TrashTaskTile::Part::none;
  // A press on a button must not select the row (which would open the note).
  if (event->type() == QEvent::MouseButtonPress) return onButton;
  if (mouse->button() != Qt::LeftButton || !onButton) return false;

  // The id is taken now, because the rows may have been replaced and the index be out of date by
  // the time the queued call runs.
  const QString id = index.data(NoteListModel::IdRole).toString();
  // Queued so that receivers, which may change the rows, run after the view has finished with this
  // mouse event. With the delegate as context, the call is dropped if the delegate is destroyed
  // first.
  QMetaObject::invokeMethod(
      this,
      [this, id, part, taskPart] {
        if (part == Part::restore) emit restoreNoteRequested(id);
        if (part == Part::deleteForever) emit deleteNoteRequested(id);
        if (taskPart != TrashTaskTile::Part::none) emit taskPartTapped(id, taskPart);
      },
      Qt::QueuedConnection);
  return true;
}

bool NoteTileDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
  // Other kinds of help event keep the default behaviour.
  if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
  QString text;
  if (const NoteSummary* note = model_.noteAt(index.row())) {
    text = tooltipOf(partAt(tileGeometry(option.rect, *note), event->pos()), english_);
  } else if (model_.taskAt(index.row()) != nullptr) {
    text = TrashTaskTile::tooltip(TrashTaskTile::partAt(option.rect, event->pos()), english_);
  }
  // Moving from a button to the rest of the row takes down the tooltip that was showing.
  if (text.isEmpty()) {
    QToolTip::hideText();
    return false;
  }
  QToolTip::showText(event->globalPos(), text, view);
  return true;
}

} // namespace velmo
