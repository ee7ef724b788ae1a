/*
 * Shows one pending key request and turns a button press into an answer. The view owns the
 * approval object, which holds the state; on each change it signals, `refresh` sets the code,
 * notices and buttons again from its phase and flags. A press runs `answer`, which waits for the
 * approval object and closes the dialog once the answer was sent. `showHandoverApproval` puts such
 * a view into a dialog and reduces its result to a plain bool.
 */
#include "features/onboarding/handover_approval_dialog.h"

#include "core/l10n/l10n.h"
#include "core/state/handover_approval.h"
#include "core/theme/text_styles.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/accessibility/dialog_title.h"
#include "core/ui/right_flow_layout.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_notice.h"
#include "core/ui/v_overline.h"
#include "features/onboarding/code_panel.h"

#include <QVBoxLayout>
#include <chrono>
#include <vector>

namespace velmo {

namespace {

// Ties a phase to the notice shown in it; `name` becomes the notice's object name.
struct Refusal {
  HandoverApproval::Phase phase;
  const char* name;
  QString text;
};

// Why this device refuses the request or can no longer answer it.
std::vector<Refusal> refusals() {
  using Phase = HandoverApproval::Phase;
  // Built anew at each call, so the texts are in the language in use at that moment; a static
  // table would keep the first one. A phase without an entry here gets no notice.
  return {
      {Phase::outdated, "approval-outdated",
       velmo::tr(QStringLiteral("На другом устройстве старая версия VelmoNotes, ключ ему не передать. Обновите "
                                "VelmoNotes на другом устройстве и отправьте запрос снова."),
                 QStringLiteral("The other device runs an old version of VelmoNotes and cannot receive the key. "
                                "Update VelmoNotes on the other device and send the request again."))},
      {Phase::mismatch, "approval-mismatch",
       velmo::tr(QStringLiteral("Запрос изменили по пути: проверка не прошла, ключ не отправлен. Запрос отклонён."),
                 QStringLiteral("The request was altered on the way: the check failed and the key was not sent. "
                                "The request has been denied."))},
      {Phase::closed, "approval-closed",
       velmo::tr(QStringLiteral("Этот запрос больше не действует."),
                 QStringLiteral("This request is no longer open."))},
  };
}

} // namespace

HandoverApprovalView::HandoverApprovalView(NotesSession& session, HandoverPending request, VDialogCloser<bool> close,
                                           QWidget* parent)
    : QWidget(parent), approval_(new HandoverApproval(session, std::move(request), std::chrono::seconds(2), this)),
      close_(close) {
  setObjectName(QStringLiteral("approval-dialog"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The device name comes with the request and can be of any length, so the heading has to wrap.
  auto* heading = new StyledLabel(
      approval_->request().deviceName +
          velmo::tr(QStringLiteral(" просит доступ к заметкам"), QStringLiteral(" is asking for access to your notes")),
      TextStyles::title(), this);
  heading->setObjectName(QStringLiteral("approval-title"));
  markDialogTitle(heading);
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

  warning_ = new VNotice(
      velmo::tr(QStringLiteral("Подтверждайте, только если на новом устройстве тот же код. Иначе нажмите «Отклонить»."),
                QStringLiteral("Approve only if the new device shows the same code. Otherwise press Deny.")),
      VBadgeTone::warning, {}, icons::kWarning, {}, this);
  column->addWidget(warning_);
  // All the notices are created now and `refresh` shows at most one of them, since each entry has
  // a different phase.
  for (const Refusal& refusal : refusals()) {
    auto* notice = new VNotice(refusal.text, VBadgeTone::danger, {}, {}, {}, this);
    notice->setObjectName(QLatin1String(refusal.name));
    column->addWidget(notice);
    refusals_.push_back({refusal.phase, notice});
  }

  error_ = new VNotice(velmo::tr(QStringLiteral("Не удалось выполнить действие. Проверьте связь и повторите."),
                                 QStringLiteral("The action failed. Check your connection and try again.")),
                       VBadgeTone::danger, {}, {}, {}, this);
  error_->setObjectName(QStringLiteral("approval-error"));
  column->addSpacing(10);
  column->addWidget(error_);
  column->addSpacing(24);

  auto* buttons = new RightFlowLayout(8);
  // Deny and Approve start without an action because theirs depends on the state and is set in
  // `refresh`. Close has a fixed one: it reports false, while `answer` closes with true.
  deny_ = new VButton(velmo::tr(QStringLiteral("Отклонить"), QStringLiteral("Deny")), {}, VButtonKind::ghost, this);
  deny_->setObjectName(QStringLiteral("approval-deny"));
  approve_ =
      new VButton(velmo::tr(QStringLiteral("Подтвердить"), QStringLiteral("Approve")), {}, VButtonKind::primary, this);
  approve_->setObjectName(QStringLiteral("approval-approve"));
  closeButton_ = new VButton(
      velmo::tr(QStringLiteral("Закрыть"), QStringLiteral("Close")), [close] { close(false); }, VButtonKind::ghost,
      this);
  closeButton_->setObjectName(QStringLiteral("approval-close"));
  buttons->addWidget(closeButton_);
  buttons->addWidget(deny_);
  buttons->addWidget(approve_);
  column->addLayout(buttons);

  // This comes last because `refresh` touches the widgets created above. The direct call sets the
  // first state, which no signal has announced to this view.
  connect(approval_, &HandoverApproval::changed, this, &HandoverApprovalView::refresh);
  refresh();
}

void HandoverApprovalView::refresh() {
  using Phase = HandoverApproval::Phase;
  const Phase phase = approval_->phase();
  // These are the two phases in which the request can still be answered. In the others the code is
  // dimmed and Close takes the place of Deny and Approve.
  const bool open = phase == Phase::exchanging || phase == Phase::comparing;
  const bool busy = approval_->busy();
  code_->setCode(approval_->code());
  code_->setDimmed(!open);
  warning_->setVisible(open);
  for (const auto& [shownIn, notice] : refusals_)
    notice->setVisible(shownIn == phase);
  // This follows the failed flag and not the phase, so the notice can stand beside Deny and
  // Approve while they wait for another try.
  error_->setVisible(approval_->failed());
  closeButton_->setVisible(!open);
  deny_->setVisible(open);
  approve_->setVisible(open);
  // The empty function takes the action away while an answer is being sent, so Deny cannot start a
  // second one. Otherwise it works even in `exchanging`, as refusing needs no code to compare.
  deny_->setAction(busy ? std::function<void()>() : [this] { answer(false); });
  // In `exchanging` the button is visible but has nothing to run; the action arrives with
  // `comparing`.
  approve_->setAction(phase == Phase::comparing ? std::function<void()>([this] { answer(true); }) : nullptr);
  approve_->setLoading(busy);
}

// The button actions drop the returned task; a QCoro coroutine starts at once and runs on without
// it.
QCoro::Task<> HandoverApprovalView::answer(bool approving) {
  // The watch and the copied closer live in the coroutine's frame. The view can be destroyed
  // during the wait, and from then on no member may be read, `close_` included.
  const Liveness::Watch alive = liveness_.watch();
  const VDialogCloser<bool> close = close_;
  const bool sent = approving ? co_await approval_->approve() : co_await approval_->deny();
  // A denial that was sent also closes with true. When sending failed, the dialog stays open.
  if (sent && alive) close(true);
}

// `request` is taken by value and so lives in the coroutine's frame, which lets the builder
// capture it by reference. The builder moves it out and can therefore run only once. `session` is
// a plain reference and must outlive the dialog.
QCoro::Task<bool> showHandoverApproval(QWidget* context, NotesSession& session, HandoverPending request) {
  QCoro::Task<std::optional<bool>> dialog = showVDialog<bool>(
      context,
      [&session, &request](VDialogCloser<bool> close) {
        return new HandoverApprovalView(session, std::move(request), close);
      },
      VDialogOptions{.dismissible = false, .width = 480});
  const std::optional<bool> answered = co_await dialog;
  // A dialog that ended without a result counts as not answered.
  co_return answered.value_or(false);
}

} // namespace velmo
