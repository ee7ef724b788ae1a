/*
 * Shows the requesting device how its key request stands. The view keeps no status logic beyond a
 * mapping from status strings: present() takes the code, the status and whether a request is being
 * sent, and sets texts, code panel, progress bar and resend button from them. The owner calls it
 * again after a change, and hears back through the two callbacks given to the constructor. Texts
 * and visibility are first set by present(), so it has to run before the view is shown.
 */
#include "features/onboarding/handover_wait_view.h"

#include "core/l10n/l10n.h"
#include "core/theme/material_icon.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_overline.h"
#include "core/ui/v_progress_bar.h"
#include "core/ui/velmo_mark.h"
#include "features/onboarding/code_panel.h"
#include "features/onboarding/onboarding_parts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmo {

namespace {

struct StatusTexts {
  QString title;
  QString text;
};

// Compares exact, case-sensitive strings. A status not listed, including an empty one, falls
// through to the waiting text at the end, so a new status needs its own branch to be told apart.
StatusTexts textsFor(const QString& status) {
  if (status == QLatin1String("denied")) {
    return {velmo::tr(QStringLiteral("Запрос отклонён"), QStringLiteral("Request denied")),
            velmo::tr(QStringLiteral("Другое устройство не подтвердило передачу ключа."),
                      QStringLiteral("The other device did not approve the key transfer."))};
  }
  if (status == QLatin1String("expired")) {
    return {velmo::tr(QStringLiteral("Время запроса вышло"), QStringLiteral("Request expired")),
            velmo::tr(QStringLiteral("Запрос не подтвердили вовремя. Отправьте его ещё раз."),
                      QStringLiteral("The request was not approved in time. Send it again."))};
  }
  if (status == QLatin1String("failed")) {
    return {velmo::tr(QStringLiteral("Не удалось получить ключ"), QStringLiteral("Could not get the key")),
            velmo::tr(QStringLiteral("Ответ с другого устройства не прошёл проверку. Повторите запрос."),
                      QStringLiteral("The reply from the other device failed verification. Try again."))};
  }
  if (status == QLatin1String("mismatch")) {
    return {velmo::tr(QStringLiteral("Проверка не прошла"), QStringLiteral("Verification failed")),
            velmo::tr(QStringLiteral("Запрос изменили по пути, ключ не получен. Отправьте запрос ещё раз."),
                      QStringLiteral("The request was altered on the way and no key was received. Send it again."))};
  }
  // Has its own text but is missing from isFinal(): the progress bar keeps moving and no resend is
  // offered while the received key is checked.
  if (status == QLatin1String("approved")) {
    return {velmo::tr(QStringLiteral("Открываем заметки…"), QStringLiteral("Opening your notes…")),
            velmo::tr(QStringLiteral("Ключ получен, проверяем его."), QStringLiteral("Key received, verifying it."))};
  }
  return {velmo::tr(QStringLiteral("Ждём подтверждения"), QStringLiteral("Waiting for approval")),
          velmo::tr(QStringLiteral("Откройте VelmoNotes на подключённом устройстве. Код появится на обоих устройствах: "
                                   "подтвердите, если он совпадает."),
                    QStringLiteral("Open VelmoNotes on a connected device. The code appears on both devices: approve "
                                   "if it matches."))};
}

} // namespace

// Lists the statuses after which only a new request helps. It has to be kept in step with
// textsFor(): an ending added there alone would show its title above a moving progress bar, with
// no button to send again.
bool HandoverWaitView::isFinal(const QString& status) {
  return status == QLatin1String("denied") || status == QLatin1String("expired") || status == QLatin1String("failed") ||
         status == QLatin1String("mismatch");
}

// onResend is kept as a member because present() hands it to the button on each call. onCancel
// does not depend on the status, so it moves straight into its button below.
HandoverWaitView::HandoverWaitView(std::function<void()> onResend, std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent), onResend_(std::move(onResend)) {
  setObjectName(QStringLiteral("handover-wait"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setSpacing(14);
  header->addWidget(new VelmoMark(40, this), 0, Qt::AlignVCenter);
  // Created empty, like the text below it; present() writes both.
  title_ = onboarding::text({}, TextStyles::title(), this);
  title_->setObjectName(QStringLiteral("handover-title"));
  header->addWidget(title_, 1, Qt::AlignVCenter);
  column->addLayout(header);
  column->addSpacing(12);
  text_ = onboarding::text({}, onboarding::mutedBody(), this);
  text_->setObjectName(QStringLiteral("handover-text"));
  column->addWidget(text_);
  column->addSpacing(22);

  column->addWidget(
      new VOverline(velmo::tr(QStringLiteral("Код сверки"), QStringLiteral("Verification code")), QColor(), this));
  column->addSpacing(8);
  // With no code the panel draws dim dots in place of the digits, so the layout keeps its height
  // until the code arrives.
  code_ = new CodePanel({}, this);
  code_->setObjectName(QStringLiteral("handover-code"));
  column->addWidget(code_);
  column->addSpacing(18);

  // Groups the bar and its caption so that present() can hide both with one call.
  waiting_ = new QWidget(this);
  waiting_->setObjectName(QStringLiteral("handover-waiting"));
  auto* waitingLayout = new QVBoxLayout(waiting_);
  waitingLayout->setContentsMargins(0, 0, 0, 0);
  waitingLayout->setSpacing(10);
  waitingLayout->addWidget(new VProgressBar(std::nullopt, waiting_));
  waitingLayout->addWidget(onboarding::text(velmo::tr(QStringLiteral("Запрос действует несколько минут."),
                                                      QStringLiteral("The request is valid for a few minutes.")),
                                            TextStyles::caption(), waiting_));
  column->addWidget(waiting_);

  resend_ = new VButton(velmo::tr(QStringLiteral("Отправить запрос ещё раз"), QStringLiteral("Send the request again")),
                        {}, VButtonKind::primary, this);
  resend_->setObjectName(QStringLiteral("handover-resend"));
  resend_->setIcon(icons::kRefresh);
  column->addWidget(resend_);
  column->addSpacing(10);

  auto* cancel = new VButton(velmo::tr(QStringLiteral("Отмена"), QStringLiteral("Cancel")), std::move(onCancel),
                             VButtonKind::ghost, this);
  cancel->setObjectName(QStringLiteral("handover-cancel"));
  column->addWidget(cancel, 0, Qt::AlignHCenter);
}

// Replaces the whole visible state, so it can be called repeatedly and in any order of statuses.
// For example, "expired" dims the code, hides the progress bar and shows the resend button; a
// following status that is not final reverses all three.
void HandoverWaitView::present(const QString& code, const QString& status, bool requesting) {
  const StatusTexts texts = textsFor(status);
  title_->setText(texts.title);
  text_->setText(texts.text);
  const bool final = isFinal(status);
  code_->setCode(code);
  code_->setDimmed(final);
  // Stores the raw status as a dynamic Qt property, readable through property("status") without
  // depending on the translated texts.
  setProperty("status", status);
  // The progress group and the resend button exclude each other, as both follow the same flag.
  waiting_->setVisible(!final);
  resend_->setVisible(final);
  // The button is visible in final statuses only, so the spinner appears when a new request is
  // being sent while the old ending is still shown.
  resend_->setLoading(requesting);
  // Passed as a copy, not moved, because the next call needs the callback again.
  resend_->setAction(onResend_);
}

} // namespace velmo
