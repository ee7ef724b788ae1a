/*
 * Builds a tinted box from a row holding an icon, a text column and optional action widgets, then
 * moves the actions between the row and the column as the width changes. The constructor puts the
 * actions in the row, which matches actionsBelow_ starting as false. Each resize compares the
 * width with the room that side-by-side placement needs, and placeActions acts when the answer
 * changes.
 */
#include "core/ui/v_notice.h"

#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/theme/velmo_fonts.h"
#include "core/ui/icon_view.h"
#include "core/ui/styled_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmo {

VNotice::VNotice(const QString& message, VBadgeTone tone, const QString& title, Icon icon,
                 const QList<QWidget*>& actions, QWidget* parent)
    : QWidget(parent), tone_(tone) {
  const QColor accent = toneColors(tone).noticeAccent;
  if (icon.isNull()) {
    icon = tone == VBadgeTone::danger ? icons::kErrorOutline : icons::kInfoOutline;
  }
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(16, 14, 16, 14);
  row_->setSpacing(12);
  auto* iconView = new IconView(icon, 20, accent, this);
  row_->addWidget(iconView, 0, Qt::AlignTop);

  column_ = new QVBoxLayout;
  column_->setSpacing(2);
  column_->setContentsMargins(0, 0, 0, 0);
  if (!title.isEmpty()) {
    auto* titleLabel = new StyledLabel(title, TextStyles::label().withColor(accent), this);
    titleLabel->setObjectName(QStringLiteral("notice-title"));
    titleLabel->setWrapping(true);
    column_->addWidget(titleLabel);
  }
  TextStyle messageStyle{VelmoFonts::inter(13), colors::withOpacity(colors::kText, 0.8), 19};
  auto* messageLabel = new StyledLabel(message, messageStyle, this);
  messageLabel->setObjectName(QStringLiteral("notice-message"));
  messageLabel->setWrapping(true);
  column_->addWidget(messageLabel);
  row_->addLayout(column_, 1);

  if (!actions.isEmpty()) {
    actions_ = new QWidget(this);
    actions_->setObjectName(QStringLiteral("notice-actions"));
    auto* line = new QHBoxLayout(actions_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (QWidget* action : actions) {
      line->addWidget(action, 0, Qt::AlignVCenter);
    }
    row_->addWidget(actions_, 0, Qt::AlignVCenter);
  }
}

void VNotice::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (actions_ == nullptr) {
    return;
  }
  const QMargins margins = row_->contentsMargins();
  // The 20 is the icon size given to IconView in the constructor, so the two must change together.
  // With actions 100 wide the limit is 16 + 20 + 24 + 240 + 100 + 16 = 416: a width of 415 puts
  // them below, 416 beside.
  const int beside =
      margins.left() + 20 + 2 * row_->spacing() + kMinMessageBeside + actions_->sizeHint().width() + margins.right();
  placeActions(width() < beside);
}

void VNotice::placeActions(bool below) {
  // The moves below assume that the actions are still in the other layout, so a repeated request
  // must stop here.
  if (below == actionsBelow_) {
    return;
  }
  actionsBelow_ = below;
  if (below) {
    row_->removeWidget(actions_);
    column_->addSpacing(10);
    column_->addWidget(actions_, 0, Qt::AlignLeft);
  } else {
    // The actions leave first so that the spacer is the column's last item. takeAt hands over
    // ownership of it, hence the delete.
    column_->removeWidget(actions_);
    // The spacing added with the actions goes with them.
    delete column_->takeAt(column_->count() - 1);
    row_->addWidget(actions_, 0, Qt::AlignVCenter);
  }
}

void VNotice::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor accent = toneColors(tone_).noticeAccent;
  QColor fill = accent;
  fill.setAlphaF(0.08f);
  QColor border = accent;
  border.setAlphaF(0.35f);
  p.setPen(QPen(border, 1));
  p.setBrush(fill);
  // Half a pixel of inset keeps the 1-pixel border, centred on its path, inside the widget.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

} // namespace velmo
