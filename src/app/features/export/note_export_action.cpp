#include "features/export/note_export_action.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_session.h"
#include "core/system/launch_detached.h"
#include "core/ui/v_toast.h"
#include "features/editor/screen/note_editor.h"

#include <QPointer>
#include <stdexcept>

namespace velmo {

ExportSources exportSourcesFor(NotesSession& session) {
  ExportSources sources;
  const QPointer<NotesSession> guarded = &session;
  sources.attachmentName = [guarded](const QString& blobId) -> std::optional<QString> {
    if (!guarded) return std::nullopt;
    const std::optional<BlobInfo> info = guarded->attachmentInfo(blobId);
    if (!info) return std::nullopt;
    return info->name;
  };
  sources.attachmentFile = [guarded](const QString& blobId) -> QCoro::Task<QString> {
    if (!guarded) throw ExportError("the session has ended");
    co_return co_await guarded->attachmentFile(blobId);
  };
  sources.english = AppSettings::instance().isEn();
  return sources;
}

QCoro::Task<> exportNoteWithDialog(QWidget* context, Note note, ExportSources sources, DesktopFiles desktop) {
  const QPointer<QWidget> screen = context;
  try {
    const QString title = velmo::tr(QStringLiteral("Экспорт в Markdown"), QStringLiteral("Export to Markdown"));
    const QString suggested = suggestedMarkdownName(note, sources.english);
    const QString filter = QStringLiteral("Markdown (*.md)");
    QCoro::Task<std::optional<QString>> choosing = desktop.chooseSaveFile(screen, title, suggested, filter);
    const std::optional<QString> path = co_await std::move(choosing);
    if (!path) co_return;
    QCoro::Task<QString> writing = exportNoteTo(*path, std::move(note), std::move(sources));
    co_await std::move(writing);
    if (screen) {
      showVToast(screen, velmo::tr(QStringLiteral("Заметка сохранена в Markdown."),
                                   QStringLiteral("The note was saved as Markdown.")));
    }
  } catch (const std::exception&) {
    if (screen) {
      showVToast(
          screen,
          velmo::tr(QStringLiteral("Не удалось экспортировать заметку."), QStringLiteral("Could not export the note.")),
          true);
    }
  }
}

void connectNoteExport(NoteEditor& editor, NotesSession& session, DesktopFiles desktop) {
  const QPointer<NoteEditor> screen = &editor;
  editor.setExportHandler([screen, &session, desktop = std::move(desktop)](const Note& note) {
    if (!screen) return;
    launchDetached(QStringLiteral("exportNote"),
                   exportNoteWithDialog(screen, note, exportSourcesFor(session), desktop));
  });
}

} // namespace velmo
