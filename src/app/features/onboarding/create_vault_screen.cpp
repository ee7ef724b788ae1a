/*
 * Builds the form that turns a chosen password and an acknowledgement into a call to the session's
 * createVault(). Input from the password fields, the tap row and the check box lands in accepted_
 * and acknowledged_, and refresh() then brings the widgets in line with these two, busy_ and
 * error_. submit() locks the form, awaits the session and unlocks it again on failure. Code that
 * changes one of these four fields has to call refresh() afterwards, or the widgets keep showing
 * the old state.
 */
#include "features/onboarding/create_vault_screen.h"

#include "core/l10n/l10n.h"
#include "core/state/notes_session.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_notice.h"
#include "core/ui/v_progress_bar.h"
#include "features/onboarding/api_message.h"
#include "features/onboarding/auth_frame.h"
#include "features/onboarding/onboarding_parts.h"
#include "features/onboarding/password_setup.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace velmo {

namespace {

// The acknowledgement row: a tap anywhere on it toggles, unless it is disabled.
class TapRow : public QWidget {
public:
  explicit TapRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The pressed widget keeps receiving the mouse until release, so a press dragged off the row
    // ends outside rect() and does not toggle.
    if (isEnabled() && rect().contains(event->position().toPoint())) onTap_();
  }

private:
  std::function<void()> onTap_;
};

} // namespace

CreateVaultScreen::CreateVaultScreen(NotesSession& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("create-vault-screen"));
  AuthFrame* frame = AuthFrame::fill(*this);
  QVBoxLayout* column = frame->column();
  QWidget* content = column->parentWidget();

  onboarding::addHeader(
      column, velmo::tr(QStringLiteral("Придумайте пароль заметок"), QStringLiteral("Create a notes password")),
      content);
  column->addSpacing(12);
  column->addWidget(onboarding::text(
      velmo::tr(QStringLiteral("Из пароля на этом устройстве получается ключ шифрования. Он нужен, чтобы открыть "
                               "заметки на новом устройстве."),
                QStringLiteral("The encryption key is derived from this password on your device. You need it to open "
                               "your notes on a new device.")),
      onboarding::mutedBody(), content));
  column->addSpacing(22);

  // The first callback delivers the accepted password, or an empty optional that takes an earlier
  // one back and so disarms the create button. The second submits directly; submit() tests
  // canSubmit() itself, so this path cannot skip the acknowledgement.
  setup_ = new PasswordSetup(
      [this](std::optional<QString> password) {
        accepted_ = std::move(password);
        refresh();
      },
      [this] { submit(); }, true, {}, content);
  column->addWidget(setup_);
  column->addSpacing(20);

  column->addWidget(new VNotice(
      velmo::tr(
          QStringLiteral("Если вы забудете его и потеряете все устройства, заметки восстановить нельзя — даже нам."),
          QStringLiteral("If you forget it and lose all your devices, your notes cannot be recovered, not even by "
                         "us.")),
      VBadgeTone::warning,
      velmo::tr(QStringLiteral("Пароль знаете только вы"), QStringLiteral("Only you know this password")),
      icons::kWarning, {}, content));
  column->addSpacing(14);

  ackRow_ = new TapRow([this] { setAcknowledged(!acknowledged_); }, content);
  ackRow_->setObjectName(QStringLiteral("vault-ack-row"));
  auto* ackLayout = new QHBoxLayout(ackRow_);
  ackLayout->setContentsMargins(2, 4, 2, 4);
  check_ = new QCheckBox(velmo::tr(QStringLiteral("Я понимаю"), QStringLiteral("I understand")), ackRow_);
  check_->setObjectName(QStringLiteral("vault-ack"));
  // clicked reports the user's clicks but not setChecked(), so the setChecked() in refresh() does
  // not come back here. toggled would fire for both.
  connect(check_, &QCheckBox::clicked, this, [this](bool checked) { setAcknowledged(checked); });
  ackLayout->addWidget(check_);
  ackLayout->addStretch();
  column->addWidget(ackRow_);
  column->addSpacing(14);

  errorBox_ = new QWidget(content);
  errorBox_->setObjectName(QStringLiteral("vault-error"));
  auto* errorLayout = new QVBoxLayout(errorBox_);
  errorLayout->setContentsMargins(0, 0, 0, 14);
  column->addWidget(errorBox_);

  // Label and action stay empty here, because both depend on state; the refresh() that ends the
  // constructor fills them in.
  create_ = new VButton({}, {}, VButtonKind::primary, content);
  create_->setObjectName(QStringLiteral("vault-create"));
  create_->setIcon(icons::kLock);
  column->addWidget(create_);

  busyBox_ = new QWidget(content);
  busyBox_->setObjectName(QStringLiteral("vault-busy"));
  auto* busyLayout = new QVBoxLayout(busyBox_);
  busyLayout->setContentsMargins(0, 14, 0, 0);
  busyLayout->setSpacing(10);
  busyLayout->addWidget(new VProgressBar(std::nullopt, busyBox_));
  busyLayout->addWidget(
      onboarding::text(velmo::tr(QStringLiteral("Это занимает несколько секунд: ключ намеренно считается долго."),
                                 QStringLiteral("This takes a few seconds: the key is derived slowly on purpose.")),
                       TextStyles::caption(), busyBox_));
  column->addWidget(busyBox_);
  column->addSpacing(10);

  signOut_ =
      new VButton(velmo::tr(QStringLiteral("Выйти"), QStringLiteral("Sign out")), {}, VButtonKind::ghost, content);
  signOut_->setObjectName(QStringLiteral("vault-sign-out"));
  column->addWidget(signOut_, 0, Qt::AlignHCenter);
  refresh();
}

void CreateVaultScreen::setAcknowledged(bool acknowledged) {
  // The acknowledgement stays as it was when the running attempt began.
  if (busy_) return;
  acknowledged_ = acknowledged;
  refresh();
}

QCoro::Task<> CreateVaultScreen::submit() {
  if (!canSubmit()) co_return;
  // Taken before the await, while the screen surely exists. The watch lives in the coroutine
  // frame, so it can be tested after the screen is gone.
  const Liveness::Watch alive = liveness_.watch();
  // Set before the first suspension, so a second submit() during the await finds canSubmit() false
  // and returns.
  busy_ = true;
  error_.reset();
  refresh();
  try {
    // canSubmit() has proved that accepted_ holds a value. Success touches no member after this
    // line and leaves busy_ set, so the form stays locked.
    co_await session_.createVault(*accepted_);
  } catch (...) {
    // If the screen was destroyed during the await, the failure is dropped, since writing members
    // or calling refresh() would reach freed memory.
    if (alive) {
      busy_ = false;
      error_ = apiMessage(std::current_exception());
      refresh();
    }
  }
}

void CreateVaultScreen::refresh() {
  setup_->setFieldsEnabled(!busy_);
  check_->setChecked(acknowledged_);
  ackRow_->setEnabled(!busy_);

  QLayout* errorLayout = errorBox_->layout();
  // takeAt() hands over the layout item but leaves its widget alive under errorBox_, so both are
  // deleted. On a retry error_ is already reset, so the old notice goes and the box with its
  // bottom margin is hidden.
  while (QLayoutItem* item = errorLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (error_) errorLayout->addWidget(new VNotice(*error_, VBadgeTone::danger, {}, {}, {}, errorBox_));
  errorBox_->setVisible(error_.has_value());

  create_->setLabel(busy_ ? velmo::tr(QStringLiteral("Готовим шифрование…"), QStringLiteral("Preparing encryption…"))
                          : velmo::tr(QStringLiteral("Создать хранилище"), QStringLiteral("Create vault")));
  create_->setLoading(busy_);
  // An accepted password without the acknowledgement gives an empty function, so the button has
  // nothing to run until both are present.
  create_->setAction(canSubmit() ? std::function<void()>([this] { submit(); }) : std::function<void()>());
  busyBox_->setVisible(busy_);
  signOut_->setAction(busy_ ? std::function<void()>() : [this] { session_.signOut(); });
}

} // namespace velmo
