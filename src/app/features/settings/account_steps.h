#pragma once

#include "features/settings/settings_services.h"

#include <QCoroTask>

class QWidget;

namespace velmo {

class AppSettings;

// Steps of the settings screen that the rest of the main screen offers too (the command palette).

// Turns task reminders on or off and brings the scheduled notifications in line. Runs to its end even when the
// screen that started it goes away.
QCoro::Task<> switchReminders(AppSettings& settings, SettingsServices services, bool on);
// Asks whether to sign out, saying what that erases; true only when confirmed.
QCoro::Task<bool> askSignOut(QWidget* context);
// Cancels the reminders, puts the navigation back and signs this device out; a failure goes to the error log.
QCoro::Task<> signOutDevice(SettingsServices services);

} // namespace velmo
