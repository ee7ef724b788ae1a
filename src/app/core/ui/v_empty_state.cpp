/*
 * Stacks an icon, a title and the optional parts in one centred column, then sets the label widths
 * by hand on every resize. The constructor keeps pointers to the labels for that purpose, and the
 * subtitle's stays null when there is no text.
 */
#include "core/ui/v_empty_state.h"

#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/icon_view.h"
#include "core/ui/styled_label.h"

#include <QVBoxLayout>
#include <algorithm>

namespace velmo {

VEmptyState::VEmptyState(Icon icon, const QString& title, const QString& subtitle, QWidget* action, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(0);
  // This stretch and the equal one at the end share the spare height, which keeps the block
  // vertically centred.
  column->addStretch(1);
  column->addWidget(new IconView(icon, 32, colors::argb(colors::kTextMuted), this), 0, Qt::AlignHCenter);
  column->addSpacing(14);
  auto* titleLabel = new StyledLabel(title, TextStyles::title(), this);
  titleLabel->setObjectName(QStringLiteral("empty-title"));
  titleLabel->setAlignment(Qt::AlignHCenter);
  titleLabel->setWrapping(true);
  column->addWidget(titleLabel, 0, Qt::AlignHCenter);
  title_ = titleLabel;
  // The spacing is added together with its widget, so an absent subtitle or action leaves no gap.
  if (!subtitle.isEmpty()) {
    column->addSpacing(6);
    auto* subtitleLabel = new StyledLabel(subtitle, TextStyles::caption(), this);
    subtitleLabel->setObjectName(QStringLiteral("empty-subtitle"));
    subtitleLabel->setAlignment(Qt::AlignHCenter);
    subtitleLabel->setWrapping(true);
    column->addWidget(subtitleLabel, 0, Qt::AlignHCenter);
    subtitle_ = subtitleLabel;
  }
  if (action != nullptr) {
    column->addSpacing(20);
    column->addWidget(action, 0, Qt::AlignHCenter);
  }
  column->addStretch(1);
}

void VEmptyState::resizeEvent(QResizeEvent* event) {
  // 48 is the column's two side margins of 24. At a width of 600 the title gets 552 and the
  // subtitle 460; at 300 both get 252.
  const int available = std::max(0, width() - 48);
  title_->setFixedWidth(available);
  if (subtitle_ != nullptr) {
    // Narrower than the column: the layout would size its height for the column's width (one line too few), so
    // the height is fixed for the label's own width.
    const int width = std::min(460, available);
    subtitle_->setFixedSize(width, subtitle_->heightForWidth(width));
  }
  QWidget::resizeEvent(event);
}

} // namespace velmo
