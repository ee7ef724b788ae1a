/*
 * Builds the content of a yes/no question and reduces the dialog's outcome to a plain bool.
 * `showVConfirm` hands `confirmContent` to `showVDialog` as the builder; each button closes the
 * dialog with its own value through the closer, and the waiting coroutine then returns that
 * answer. A dialog that ends without a value counts as a refusal.
 */
#include "core/ui/v_confirm.h"

#include "core/l10n/l10n.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/accessibility/dialog_title.h"
#include "core/ui/icon_view.h"
#include "core/ui/right_flow_layout.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmo {

namespace {

QWidget* confirmContent(VDialogCloser<bool> close, const QString& confirmLabel, const QString& message,
                        const QString& title) {
  // Created without a parent because the overlay places it in its scroll area, which takes
  // ownership.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  // The overlay adds its 24-pixel padding to the content widget's own margins, so margins here
  // would widen the gap.
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(12);
  heading->addWidget(new IconView(icons::kWarning, 22, colors::argb(colors::kDanger), content), 0, Qt::AlignVCenter);
  auto* titleLabel = new StyledLabel(title, TextStyles::title(), content);
  markDialogTitle(titleLabel);
  titleLabel->setObjectName(QStringLiteral("confirm-title"));
  titleLabel->setWrapping(true);
  heading->addWidget(titleLabel, 1);
  column->addLayout(heading);
  column->addSpacing(12);

  auto* messageLabel =
      new StyledLabel(message, TextStyles::body().withColor(colors::withOpacity(colors::kText, 0.6)), content);
  messageLabel->setObjectName(QStringLiteral("confirm-message"));
  messageLabel->setWrapping(true);
  column->addWidget(messageLabel);
  column->addSpacing(24);

  auto* buttons = new RightFlowLayout(8);
  // Each handler keeps its own copy of the closer, whose guarded pointer makes a call after the
  // overlay is gone do nothing. Cancel is created before confirm and so precedes it in the focus
  // chain, which the overlay searches from the front for initial focus.
  auto* cancel = new VButton(
      velmo::tr(QStringLiteral("Отмена"), QStringLiteral("Cancel")), [close] { close(false); }, VButtonKind::ghost,
      content);
  cancel->setObjectName(QStringLiteral("confirm-cancel"));
  auto* confirm = new VButton(
      confirmLabel, [close] { close(true); }, VButtonKind::danger, content);
  confirm->setObjectName(QStringLiteral("confirm-ok"));
  buttons->addWidget(cancel);
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  return content;
}

} // namespace

QCoro::Task<bool> showVConfirm(QWidget* context, const QString& confirmLabel, const QString& message,
                               const QString& title) {
  // The texts are copied before the first suspension: the caller's arguments may be temporaries.
  QCoro::Task<std::optional<bool>> dialog = showVDialog<bool>(
      context, [&](VDialogCloser<bool> close) { return confirmContent(close, confirmLabel, message, title); });
  const std::optional<bool> answer = co_await dialog;
  // Cancel arrives as a stored false, a dismissal or a null `context` as an empty optional; all
  // become false.
  co_return answer.value_or(false);
}

} // namespace velmo
