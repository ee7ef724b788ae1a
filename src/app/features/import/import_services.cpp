/*
 * Wires the import screens to the real dialogs, to a factory for runs bound to the session, and to
 * the desktop's opener for the log.
 */
#include "features/import/import_services.h"

#include "core/state/notes_session.h"
#include "core/system/app_log.h"
#include "core/ui/file_dialogs.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

namespace velmo {

ImportServices ImportServices::forSession(NotesSession& session) {
  ImportServices services;
  services.chooseFolder = chooseFolderWithDialog;
  services.chooseFiles = chooseFilesWithDialog;
  // The factory can outlive the session; the guarded pointer then reads null and the caller gets
  // no run.
  const QPointer<NotesSession> guarded = &session;
  services.newRun = [guarded](ImportSource source) -> std::unique_ptr<ImportRun> {
    if (!guarded) return nullptr;
    return std::make_unique<ImportRun>(*guarded, std::move(source));
  };
  services.openLog = [] {
    try {
      return QDesktopServices::openUrl(QUrl::fromLocalFile(AppLog::file()));
    } catch (const std::exception& error) {
      AppLog::error(QStringLiteral("import.log"), error);
      return false;
    }
  };
  return services;
}

} // namespace velmo
