/*
 * Carries out the account steps as coroutines over service callbacks and keeps no state between
 * calls. The services come by value, so each coroutine has its own copy to use after a wait,
 * whatever happens to the caller's.
 */
#include "features/settings/account_steps.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/system/app_log.h"
#include "core/ui/v_confirm.h"

namespace velmo {

QCoro::Task<> switchReminders(AppSettings& settings, SettingsServices services, bool on) {
  // Written before the first wait, so `settings` is not touched after it. If the step then throws,
  // the new value stays and the exception reaches the caller.
  settings.setReminders(on);
  QCoro::Task<> step = on ? services.rescheduleReminders() : services.cancelReminders();
  co_await step;
}

QCoro::Task<bool> askSignOut(QWidget* context) {
  const QString confirmLabel = velmo::tr(QStringLiteral("Выйти"), QStringLiteral("Sign out"));
  const QString message =
      velmo::tr(QStringLiteral("Заметки и ключ будут стёрты с этого устройства. На сервере заметки останутся в "
                               "зашифрованном виде и вернутся после входа."),
                QStringLiteral("Notes and the key will be erased from this device. They stay encrypted on the server "
                               "and come back after you sign in."));
  const QString title = velmo::tr(QStringLiteral("Выйти из аккаунта?"), QStringLiteral("Sign out?"));
  QCoro::Task<bool> asked = showVConfirm(context, confirmLabel, message, title);
  co_return co_await asked;
}

QCoro::Task<> signOutDevice(SettingsServices services) {
  try {
    // Order matters on failure: an exception from the cancelling skips both the navigation reset
    // and the sign-out.
    QCoro::Task<> cancelling = services.cancelReminders();
    co_await cancelling;
    services.resetNavigation();
    QCoro::Task<> signingOut = services.signOut();
    co_await signingOut;
  } catch (const std::exception& error) {
    AppLog::error(QStringLiteral("settings.signOut"), error);
  }
}

} // namespace velmo
