/*
 * Builds header rows and wrapped labels, and supplies a muted body style, for screens that pass in
 * their own column and parent widget. The header's title goes through the same wrapped-text
 * helper.
 */
#include "features/onboarding/onboarding_parts.h"

#include "core/theme/velmo_colors.h"
#include "core/ui/styled_label.h"
#include "core/ui/velmo_mark.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmo::onboarding {

void addHeader(QVBoxLayout* column, const QString& title, QWidget* parent) {
  auto* row = new QHBoxLayout;
  row->setSpacing(14);
  row->addWidget(new VelmoMark(40, parent), 0, Qt::AlignVCenter);
  auto* heading = text(title, TextStyles::title(), parent);
  heading->setObjectName(QStringLiteral("screen-title"));
  // Stretch 1 gives the heading the width left beside the mark, so a long title wraps there.
  row->addWidget(heading, 1, Qt::AlignVCenter);
  column->addLayout(row);
}

StyledLabel* text(const QString& text, const TextStyle& style, QWidget* parent) {
  auto* label = new StyledLabel(text, style, parent);
  label->setWrapping(true);
  return label;
}

TextStyle mutedBody() {
  return TextStyles::body().withColor(colors::argb(colors::kTextMuted));
}

} // namespace velmo::onboarding
