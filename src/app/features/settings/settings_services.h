#pragma once

#include "core/api/api_records.h"
#include "core/ui/file_dialogs.h" // chooseFolderWithDialog
#include "features/export/markdown_export.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QWidget;

namespace velmo {

class NotesNav;
class NotesSession;
class Reminders;

// Everything the settings screen asks of the rest of the program. The screen itself holds no reference to the
// session, the service or the store; `forSession` wires the real objects and tests hand in their own.
struct SettingsServices {
  // The signed-in account's display name, if known.
  std::function<std::optional<QString>()> accountName;
  // The account's devices as the service lists them; throws ApiException.
  std::function<QCoro::Task<std::vector<NotesDevice>>()> devices;
  std::function<QCoro::Task<>(QString deviceId)> removeDevice;
  // Re-wraps the vault key under a new password; throws ApiException (status 409: changed elsewhere meanwhile).
  std::function<QCoro::Task<>(QString password)> changePassword;
  // Cancels every scheduled reminder; completes once they are gone.
  std::function<QCoro::Task<>()> cancelReminders;
  // Schedules the reminders of the open tasks.
  std::function<QCoro::Task<>()> rescheduleReminders;
  // Puts the main screen's navigation back to its start (before a sign-out).
  std::function<void()> resetNavigation;
  // Tells the service and wipes this device.
  std::function<QCoro::Task<>()> signOut;
  // The operating system's choose-folder dialog; none when cancelled.
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title)> chooseFolder;
  // Writes every note as Markdown into a new folder inside `folder`; throws ExportError.
  std::function<QCoro::Task<ExportResult>(QString folder, ExportProgress progress)> exportVault;
  // Starts "Import…" (source, files, progress) over the window of `context`.
  std::function<void(QWidget* context)> importNotes;

  static SettingsServices forSession(NotesSession& session, NotesNav& nav, Reminders& reminders);
};

} // namespace velmo
