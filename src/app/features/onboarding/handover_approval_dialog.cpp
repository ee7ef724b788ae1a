#include "features/onboarding/handover_approval_dialog.h"

#include "core/l10n/l10n.h"
#include "core/state/handover_approval.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/right_flow_layout.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_notice.h"
#include "core/ui/v_overline.h"
#include "features/onboarding/code_panel.h"

#include <QVBoxLayout>

namespace velmo {

HandoverApprovalView::HandoverApprovalView(NotesSession& session, HandoverPending request, VDialogCloser<bool> close,
                                           QWidget* parent)
    : QWidget(parent), approval_(new HandoverApproval(session, std::move(request), this)), close_(close) {
  setObjectName(QStringLiteral("approval-dialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* heading = new StyledLabel(
      approval_->request().deviceName +
          velmo::tr(QStringLiteral(" просит доступ к заметкам"), QStringLiteral(" is asking for access to your notes")),
      TextStyles::title(), this);
  heading->setObjectName(QStringLiteral("approval-title"));
  heading->setWrapping(true);
  column->addWidget(heading);
  column->addSpacing(10);

  auto* text = new StyledLabel(
      velmo::tr(QStringLiteral("Если подтвердить, это устройство получит ключ шифрования и сможет читать все заметки."),
                QStringLiteral("If you approve, this device receives the encryption key and can read all your notes.")),
      TextStyles::body().withColor(colors::argb(colors::kTextSecondary)), this);
  text->setWrapping(true);
  column->addWidget(text);
  column->addSpacing(20);

  column->addWidget(
      new VOverline(velmo::tr(QStringLiteral("Код сверки"), QStringLiteral("Verification code")), QColor(), this));
  column->addSpacing(8);
  code_ = new CodePanel(approval_->code(), this);
  code_->setObjectName(QStringLiteral("approval-code"));
  column->addWidget(code_);
  column->addSpacing(16);

  column->addWidget(new VNotice(
      velmo::tr(QStringLiteral("Подтверждайте, только если на новом устройстве тот же код. Иначе нажмите «Отклонить»."),
                QStringLiteral("Approve only if the new device shows the same code. Otherwise press Deny.")),
      VBadgeTone::warning, {}, icons::kWarning, {}, this));

  error_ = new VNotice(velmo::tr(QStringLiteral("Не удалось выполнить действие. Проверьте связь и повторите."),
                                 QStringLiteral("The action failed. Check your connection and try again.")),
                       VBadgeTone::danger, {}, {}, {}, this);
  error_->setObjectName(QStringLiteral("approval-error"));
  column->addSpacing(10);
  column->addWidget(error_);
  column->addSpacing(24);

  auto* buttons = new RightFlowLayout(8);
  deny_ = new VButton(velmo::tr(QStringLiteral("Отклонить"), QStringLiteral("Deny")), {}, VButtonKind::ghost, this);
  deny_->setObjectName(QStringLiteral("approval-deny"));
  approve_ =
      new VButton(velmo::tr(QStringLiteral("Подтвердить"), QStringLiteral("Approve")), {}, VButtonKind::primary, this);
  approve_->setObjectName(QStringLiteral("approval-approve"));
  buttons->addWidget(deny_);
  buttons->addWidget(approve_);
  column->addLayout(buttons);

  connect(approval_, &HandoverApproval::changed, this, &HandoverApprovalView::refresh);
  refresh();
}

void HandoverApprovalView::refresh() {
  const bool busy = approval_->busy();
  error_->setVisible(approval_->failed());
  deny_->setAction(busy ? std::function<void()>() : [this] { answer(false); });
  approve_->setAction([this] { answer(true); });
  approve_->setLoading(busy);
}

QCoro::Task<> HandoverApprovalView::answer(bool approving) {
  const Liveness::Watch alive = liveness_.watch();
  const VDialogCloser<bool> close = close_;
  const bool sent = approving ? co_await approval_->approve() : co_await approval_->deny();
  if (sent && alive) close(true);
}

QCoro::Task<bool> showHandoverApproval(QWidget* context, NotesSession& session, HandoverPending request) {
  QCoro::Task<std::optional<bool>> dialog = showVDialog<bool>(
      context,
      [&session, &request](VDialogCloser<bool> close) {
        return new HandoverApprovalView(session, std::move(request), close);
      },
      VDialogOptions{.dismissible = false, .width = 480});
  const std::optional<bool> answered = co_await dialog;
  co_return answered.value_or(false);
}

} // namespace velmo
