/*
 * Shows a one-shot pop-up list of commands and reports the chosen value by signal. Painting, hit
 * testing and the size hint all derive from the same row heights, so what is drawn and what is
 * clicked agree. Pointer and keyboard share one highlighted row, and both end in choose, which
 * closes the panel before emitting. As closing also deletes the widget, it must be created with
 * new and not be used afterwards.
 */
#include "core/ui/note_menu.h"

#include "core/l10n/l10n.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/accessibility/kit_accessibility.h"
#include "core/ui/kit_paint.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velmo {
namespace {

constexpr int kRow = 38;
constexpr int kDividerRow = 11;
constexpr int kPadding = 6;
constexpr int kWidth = 236;

} // namespace

NoteMenu::NoteMenu(std::vector<NoteMenuEntry> entries, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint), entries_(std::move(entries)) {
  setObjectName(QStringLiteral("note-menu"));
  installKitAccessibility();
  setAccessibleName(velmo::tr(QStringLiteral("Меню"), QStringLiteral("Menu")));
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_DeleteOnClose);
  // Without tracking, move events would come only while a button is held and the highlight would
  // not follow the pointer.
  setMouseTracking(true);
  resize(sizeHint());
}

namespace {

// Used both for measuring in sizeHint and for painting, so the panel's width fits the text
// actually drawn.
QFont labelFont() {
  return VelmoFonts::inter(15);
}

QFont shortcutFont() {
  return VelmoFonts::inter(13);
}

QString shortcutText(const NoteMenuEntry& entry) {
  return entry.shortcut.toString(QKeySequence::NativeText);
}

} // namespace

QSize NoteMenu::sizeHint() const {
  int width = kWidth;
  const QFontMetrics label(labelFont());
  const QFontMetrics keys(shortcutFont());
  for (const NoteMenuEntry& entry : entries_) {
    const QString shortcut = shortcutText(entry);
    // The 40 is the label's indent in paintEvent, the 24 a gap before the shortcut. A label of 150
    // and a shortcut of 50 need 12 + 40 + 150 + 74 + 12 = 288, which widens the panel beyond
    // kWidth.
    const int needed = 2 * kPadding + 40 + label.horizontalAdvance(entry.label) +
                       (shortcut.isEmpty() ? 0 : 24 + keys.horizontalAdvance(shortcut)) + 12;
    width = std::max(width, needed);
  }
  return {width, rowTop(static_cast<int>(entries_.size())) + kPadding};
}

QRect NoteMenu::rowRect(int row) const {
  return QRect(kPadding, rowTop(row), width() - 2 * kPadding, rowHeight(row));
}

int NoteMenu::rowHeight(int row) const {
  return entries_[static_cast<std::size_t>(row)].value.isEmpty() ? kDividerRow : kRow;
}

// Also accepts the number of entries as row, giving the bottom edge of the last one. For a
// command, a divider and a command the tops are 6, 44 and 55, and the end is 93.
int NoteMenu::rowTop(int row) const {
  int top = kPadding;
  for (int i = 0; i < row; ++i)
    top += rowHeight(i);
  return top;
}

// Looks at y alone, so the side padding counts as part of the row. Dividers and the padding above
// and below give -1.
int NoteMenu::rowAt(int y) const {
  for (int row = 0; row < static_cast<int>(entries_.size()); ++row) {
    if (y >= rowTop(row) && y < rowTop(row) + rowHeight(row)) {
      return entries_[static_cast<std::size_t>(row)].value.isEmpty() ? -1 : row;
    }
  }
  return -1;
}

void NoteMenu::popupAt(const QPoint& topRight) {
  resize(sizeHint());
  // Uses the width set just before, so the right edge meets the given point.
  move(topRight - QPoint(width(), 0));
  // The first row is ready for the keyboard: Enter runs it, arrows move on.
  if (hovered_ < 0) step(1);
  show();
  setFocus(Qt::PopupFocusReason);
  QAccessibleEvent opened(this, QAccessible::PopupMenuStart);
  QAccessible::updateAccessibility(&opened);
}

void NoteMenu::choose(const QString& value) {
  // Closing only schedules the deletion, so the signal can still be emitted here, and a value that
  // refers into entries_ stays valid for it.
  close();
  emit chosen(value);
}

void NoteMenu::step(int direction) {
  const int n = static_cast<int>(entries_.size());
  int row = hovered_;
  for (int i = 0; i < n; ++i) {
    // The second modulo brings a negative remainder back into range, so Up from row 0 reaches the
    // last row. With a divider at row 2, Down from row 1 lands on 3. An empty menu never enters
    // the loop, which also avoids a modulo by zero.
    row = ((row + direction) % n + n) % n;
    if (!entries_[static_cast<std::size_t>(row)].value.isEmpty()) break;
  }
  hovered_ = row;
  // The step made by popupAt comes before show, so it announces nothing; later key steps do.
  if (isVisible() && hovered_ >= 0) {
    QAccessibleEvent moved(this, QAccessible::Focus);
    moved.setChild(hovered_);
    QAccessible::updateAccessibility(&moved);
  }
  update();
}

void NoteMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colors::argb(colors::kOutline), 1));
  painter.setBrush(colors::argb(colors::kPopup));
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  for (int row = 0; row < static_cast<int>(entries_.size()); ++row) {
    const NoteMenuEntry& entry = entries_[static_cast<std::size_t>(row)];
    const QRectF line(kPadding, rowTop(row), width() - 2 * kPadding, rowHeight(row));
    if (entry.value.isEmpty()) {
      painter.setPen(QPen(colors::argb(colors::kDivider), 1));
      painter.drawLine(QPointF(line.left() + 4, line.center().y()), QPointF(line.right() - 4, line.center().y()));
      continue;
    }
    // Filled before the icon and text so that they lie on top of it.
    if (row == hovered_) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(colors::argb(colors::kHover));
      painter.drawRoundedRect(line, 9, 9);
    }
    const QColor ink = entry.danger ? colors::argb(colors::kDanger) : colors::argb(colors::kText);
    kit::drawIcon(painter, entry.icon, QRectF(line.left() + 8, line.top(), 20, line.height()), ink, 18);
    painter.setFont(labelFont());
    painter.setPen(ink);
    painter.drawText(line.adjusted(40, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, entry.label);
    if (const QString shortcut = shortcutText(entry); !shortcut.isEmpty()) {
      painter.setFont(shortcutFont());
      painter.setPen(colors::argb(colors::kTextMuted));
      painter.drawText(line.adjusted(40, 0, -10, 0), Qt::AlignVCenter | Qt::AlignRight, shortcut);
    }
  }
}

void NoteMenu::mouseMoveEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint().y());
  if (row != hovered_) {
    // Moving onto a divider clears the highlight, and Enter then does nothing until a row is
    // highlighted again.
    hovered_ = row;
    update();
  }
}

void NoteMenu::mouseReleaseEvent(QMouseEvent* event) {
  // A pop-up also receives mouse events from outside its area; without this test a release beside
  // a row would choose it, since rowAt ignores x.
  if (!rect().contains(event->position().toPoint())) {
    close();
    return;
  }
  const int row = rowAt(event->position().toPoint().y());
  // A release on a divider or the padding leaves the menu open.
  if (row >= 0) choose(entries_[static_cast<std::size_t>(row)].value);
}

void NoteMenu::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Down:
    step(1);
    break;
  case Qt::Key_Up:
    step(-1);
    break;
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Space:
    if (hovered_ >= 0) choose(entries_[static_cast<std::size_t>(hovered_)].value);
    break;
  case Qt::Key_Escape:
    close();
    break;
  default:
    QWidget::keyPressEvent(event);
  }
}

} // namespace velmo
