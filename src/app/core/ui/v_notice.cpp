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
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 14, 16, 14);
  row->setSpacing(12);
  auto* iconView = new IconView(icon, 20, accent, this);
  row->addWidget(iconView, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  column->setContentsMargins(0, 0, 0, 0);
  if (!title.isEmpty()) {
    auto* titleLabel = new StyledLabel(title, TextStyles::label().withColor(accent), this);
    titleLabel->setObjectName(QStringLiteral("notice-title"));
    titleLabel->setWrapping(true);
    column->addWidget(titleLabel);
  }
  TextStyle messageStyle{VelmoFonts::inter(13), colors::withOpacity(colors::kText, 0.8), 19};
  auto* messageLabel = new StyledLabel(message, messageStyle, this);
  messageLabel->setObjectName(QStringLiteral("notice-message"));
  messageLabel->setWrapping(true);
  column->addWidget(messageLabel);
  row->addLayout(column, 1);

  for (QWidget* action : actions) {
    row->addWidget(action, 0, Qt::AlignVCenter);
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
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
}

} // namespace velmo
