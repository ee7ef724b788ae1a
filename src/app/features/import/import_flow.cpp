/*
 * Runs an import through its dialogs as coroutines. chooseSource() yields a source kind with its
 * paths, or nothing when a step is cancelled; importWithDialogs() then makes a run, starts it and
 * shows its progress until that dialog ends. The context widget can be destroyed during an await,
 * so it is held in a QPointer and tested before the flow goes on.
 */
#include "features/import/import_flow.h"

#include "core/l10n/l10n.h"
#include "core/state/notes_session.h"
#include "core/system/launch_detached.h"
#include "core/ui/v_dialog.h"
#include "features/import/import_progress_view.h"
#include "features/import/import_source_picker.h"

#include <QApplication>
#include <QPointer>

namespace velmo {
namespace {

constexpr int kDialogWidth = 520;

QCoro::Task<std::optional<ImportSource>> chooseSource(QWidget* context, const ImportServices& services) {
  const QPointer<QWidget> guarded = context;
  // Each awaited task is named first: the compiler mishandles temporaries inside a co_await expression.
  QCoro::Task<std::optional<ImportSource::Kind>> picking = showVDialog<ImportSource::Kind>(
      context, importSourcePicker, VDialogOptions{.dismissible = true, .width = kDialogWidth});
  const std::optional<ImportSource::Kind> kind = co_await std::move(picking);
  if (!kind || !guarded) co_return std::nullopt;
  ImportSource source{*kind, {}};
  if (*kind == ImportSource::Kind::markdownFolder) {
    QCoro::Task<std::optional<QString>> choosing = services.chooseFolder(
        guarded, velmo::tr(QStringLiteral("Папка с заметками Markdown"), QStringLiteral("Folder with Markdown notes")));
    const std::optional<QString> folder = co_await std::move(choosing);
    if (!folder) co_return std::nullopt;
    source.paths = {*folder};
  } else {
    QCoro::Task<QStringList> choosing = services.chooseFiles(
        guarded, velmo::tr(QStringLiteral("Файлы экспорта Evernote"), QStringLiteral("Evernote export files")),
        velmo::tr(QStringLiteral("Экспорт Evernote (*.enex)"), QStringLiteral("Evernote export (*.enex)")));
    source.paths = co_await std::move(choosing);
    if (source.paths.isEmpty()) co_return std::nullopt;
  }
  // Covers a window that went away while the folder or file chooser was open.
  if (!guarded) co_return std::nullopt;
  co_return source;
}

} // namespace

QCoro::Task<> importWithDialogs(QWidget* context, ImportServices services) {
  const QPointer<QWidget> guarded = context;
  QCoro::Task<std::optional<ImportSource>> choosing = chooseSource(context, services);
  const std::optional<ImportSource> source = co_await std::move(choosing);
  // newRun may be unset, and may return null below; either ends the flow without a progress
  // dialog.
  if (!source || !guarded || !services.newRun) co_return;
  const std::unique_ptr<ImportRun> run = services.newRun(*source);
  if (!run) co_return;
  QCoro::Task<> running = run->run();
  // Capturing by reference works because run and services live in this coroutine's frame, which
  // stays until the dialog has ended.
  std::function<QWidget*(VDialogCloser<bool>)> builder = [&run, &services](VDialogCloser<bool> close) -> QWidget* {
    return new ImportProgressView(*run, services.openLog, close);
  };
  // Only Done closes it, once the import has ended; a window that goes away takes the dialog with it.
  QCoro::Task<std::optional<bool>> showing =
      showVDialog<bool>(guarded, std::move(builder), VDialogOptions{.dismissible = false, .width = kDialogWidth});
  co_await std::move(showing);
  // If the window went away mid-import the run is still working, so it is told to stop. Awaiting
  // it before returning keeps the ImportRun alive until its coroutine has finished using it.
  run->cancel();
  co_await std::move(running);
}

void startImport(QWidget* context) {
  launchDetached(QStringLiteral("import"),
                 importWithDialogs(context, ImportServices::forSession(NotesSession::instance())));
}

} // namespace velmo
