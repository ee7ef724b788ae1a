/*
 * Connects the settings screen to the running program by filling a SettingsServices with small
 * lambdas. They hold references to the session, navigation and reminders, so those objects must
 * outlive the returned struct and its copies. Nothing is read when the struct is built; each
 * lambda asks its object at the moment it is called.
 */
#include "features/settings/settings_services.h"

#include "core/api/notes_api.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/system/reminders.h"
#include "features/import/import_flow.h"

#include <QPointer>

namespace velmo {
namespace {

// Everything a vault export writes, read from the session before the first file is written.
VaultExportInput exportInput(NotesSession& session) {
  VaultExportInput input;
  for (const NoteSummary& summary : session.notes(NoteQuery{.all = true})) {
    // A note that is listed but can no longer be read is left out of the export.
    if (std::optional<Note> note = session.note(summary.id)) input.notes.push_back(std::move(*note));
  }
  for (const Folder& folder : session.folders())
    input.folders.push_back(folder);
  for (const Task& task : session.tasks())
    input.tasks.push_back(task);
  // Notes, folders and tasks are copied here, but attachments are looked up later, while the
  // export runs. The session may have ended by then, so the two callbacks check a guarded pointer.
  const QPointer<NotesSession> guarded = &session;
  input.sources.attachmentName = [guarded](const QString& blobId) -> std::optional<QString> {
    if (!guarded) return std::nullopt;
    const std::optional<BlobInfo> info = guarded->attachmentInfo(blobId);
    if (!info) return std::nullopt;
    return info->name;
  };
  // The captured pointer lives in the lambda and not in the coroutine's frame, so it is read only
  // before the co_await. The exception surfaces where the returned task is awaited.
  input.sources.attachmentFile = [guarded](const QString& blobId) -> QCoro::Task<QString> {
    if (!guarded) throw ExportError("the session has ended");
    QCoro::Task<QString> fetching = guarded->attachmentFile(blobId);
    co_return co_await fetching;
  };
  input.sources.english = AppSettings::instance().isEn();
  return input;
}

} // namespace

SettingsServices SettingsServices::forSession(NotesSession& session, NotesNav& nav, Reminders& reminders) {
  SettingsServices services;
  services.accountName = [&session] { return session.name(); };
  services.devices = [&session] { return session.api().devices(); };
  services.removeDevice = [&session](QString id) { return session.api().removeDevice(std::move(id)); };
  services.changePassword = [&session](QString password) { return session.changePassword(std::move(password)); };
  services.cancelReminders = [&reminders] { return reminders.cancelAll(); };
  services.rescheduleReminders = [&session, &reminders] {
    return reminders.reschedule(session.tasks(TaskQuery{.includeDone = false}));
  };
  services.resetNavigation = [&nav] { nav.reset(); };
  services.signOut = [&session] { return session.signOut(); };
  services.chooseFolder = chooseFolderWithDialog;
  services.exportVault = [&session](QString folder, ExportProgress progress) {
    // The qualifier is needed because inside this member function the bare name finds the
    // exportVault field. The input is gathered on this call, so it reflects the notes at the time
    // of the export.
    return velmo::exportVault(std::move(folder), exportInput(session), std::move(progress));
  };
  services.importNotes = [](QWidget* context) { startImport(context); };
  return services;
}

} // namespace velmo
