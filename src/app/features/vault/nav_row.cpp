/*
 * Lays out and paints one row from left to right: side padding and indent, leading control, icon,
 * label, trailing control. The two controls are child widgets set by placeControls, while
 * paintEvent draws the rest around them, so both rely on controlSize and the same paddings. Hover
 * is a value between 0 and 1 that refreshState sets in motion and paintEvent reads as the strength
 * of the highlight.
 */
#include "features/vault/nav_row.h"

#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/kit_paint.h"
#include "core/ui/transition.h"

#include <QPainter>

namespace velmo {

using colors::argb;

namespace {

constexpr int kSidePad = 10;
constexpr int kIconSize = 18;
constexpr int kGap = 10;
constexpr int kHoverMs = 120;

// A control's size: its size hint, or for a plain spacer widget the size it was fixed to.
QSize controlSize(const QWidget& control) {
  // A plain QWidget without a layout has an invalid hint. Fixing a widget's size also sets its
  // minimum size, which is why the fallback finds it there.
  const QSize hint = control.sizeHint();
  return hint.isValid() ? hint : control.minimumSize();
}

} // namespace

NavRow::NavRow(Icon icon, const QString& label, std::function<void()> action, bool selected, int indent,
               QWidget* parent)
    : VTappable(std::move(action), parent), icon_(icon), label_(label), selected_(selected), indent_(indent),
      hover_(new Transition(this, kHoverMs, 0)) {
  // Focus comes by Tab only, so clicking a row leaves the keyboard where it was.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setToolTip(QString());
}

NavRow& NavRow::setTreeItem(int level, std::optional<bool> expanded) {
  treeLevel_ = level;
  expanded_ = expanded;
  return *this;
}

AccessibleSemantics NavRow::accessibleSemantics() const {
  AccessibleSemantics semantics;
  // Level 0, the default, marks a row outside any tree, which is announced as a button.
  semantics.role = treeLevel_ > 0 ? QAccessible::TreeItem : QAccessible::Button;
  semantics.name = label_;
  semantics.selected = selected_;
  semantics.expanded = expanded_;
  semantics.level = treeLevel_;
  return semantics;
}

NavRow& NavRow::setLeading(QWidget* control) {
  adopt(leading_, control);
  return *this;
}

NavRow& NavRow::setTrailing(QWidget* control) {
  adopt(trailing_, control);
  return *this;
}

void NavRow::adopt(QPointer<QWidget>& slot, QWidget* control) {
  // The old control goes first, so `control` must be another widget or null. If the old one was
  // already destroyed elsewhere, the QPointer is null and the delete does nothing.
  delete slot;
  slot = control;
  if (control) {
    control->setParent(this);
    // setParent hides a widget, so it has to be shown again.
    control->show();
  }
  placeControls();
  update();
}

QSize NavRow::sizeHint() const {
  return {220, std::max(kHeight, VelmoFonts::scaled(kHeight))};
}

QSize NavRow::minimumSizeHint() const {
  return {80, std::max(kHeight, VelmoFonts::scaled(kHeight))};
}

int NavRow::contentLeft() const {
  int left = kSidePad + indent_;
  // With an indent of 16 and a leading control 20 wide, the icon starts at 10 + 16 + 20 + 2 = 48.
  // placeControls puts that control at 10 - 4 + 16 = 22, so it ends at 42, 6 pixels before the
  // icon.
  if (leading_) left += controlSize(*leading_).width() + 2;
  return left;
}

void NavRow::placeControls() {
  if (leading_) {
    const QSize size = controlSize(*leading_);
    leading_->setGeometry(kSidePad - 4 + indent_, (height() - size.height()) / 2, size.width(), size.height());
  }
  if (trailing_) {
    const QSize size = controlSize(*trailing_);
    trailing_->setGeometry(width() - 4 - size.width(), (height() - size.height()) / 2, size.width(), size.height());
  }
}

void NavRow::resizeEvent(QResizeEvent* /*event*/) {
  placeControls();
}

void NavRow::refreshState() {
  hover_->animateTo(isHovered() ? 1.0 : 0.0);
  update();
}

void NavRow::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The half pixel centres the one-pixel border on whole pixels, so that antialiasing does not
  // blur it; the further pixel above and below keeps neighbouring rows apart.
  const QRectF box = QRectF(rect()).adjusted(0.5, 1.5, -0.5, -1.5);
  if (selected_) {
    p.setPen(QPen(colors::withOpacity(colors::kWine, 0.35), 1));
    p.setBrush(colors::withOpacity(colors::kWine, 0.22));
    p.drawRoundedRect(box, kRadius, kRadius);
  } else if (hover_->value() > 0) {
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withOpacity(0xFFFFFFFF, 0.06 * hover_->value()));
    p.drawRoundedRect(box, kRadius, kRadius);
  }

  const int left = contentLeft();
  const QColor iconColor = selected_ ? argb(colors::kRose) : argb(colors::kTextSecondary);
  kit::drawIcon(p, icon_, QRectF(left, 0, kIconSize, height()), iconColor, kIconSize);

  const int textLeft = left + kIconSize + kGap;
  const int textRight = trailing_ ? trailing_->geometry().left() - 4 : width() - kSidePad;
  QFont font = selected_ ? TextStyles::label().font : TextStyles::body().font;
  font.setPixelSize(VelmoFonts::scaled(14));
  p.setFont(font);
  p.setPen(selected_ ? argb(colors::kText) : argb(colors::kTextSecondary));
  // A deep indent in a narrow sidebar can put textRight left of textLeft; the width then stops at
  // 0 instead of going negative.
  const QRect textBox(textLeft, 0, std::max(0, textRight - textLeft), height());
  p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(font).elidedText(label_, Qt::ElideRight, textBox.width()));
  paintFocusRing(p, kRadius);
}

} // namespace velmo
