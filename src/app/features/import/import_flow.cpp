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
  const std::optional<ImportSource::Kind> kind = co_await showVDialog<ImportSource::Kind>(
      context, importSourcePicker, VDialogOptions{.dismissible = true, .width = kDialogWidth});
  if (!kind || !guarded) co_return std::nullopt;
  ImportSource source{*kind, {}};
  if (*kind == ImportSource::Kind::markdownFolder) {
    const std::optional<QString> folder = co_await services.chooseFolder(
        guarded, velmo::tr(QStringLiteral("Папка с заметками Markdown"), QStringLiteral("Folder with Markdown notes")));
    if (!folder) co_return std::nullopt;
    source.paths = {*folder};
  } else {
    source.paths = co_await services.chooseFiles(
        guarded, velmo::tr(QStringLiteral("Файлы экспорта Evernote"), QStringLiteral("Evernote export files")),
        velmo::tr(QStringLiteral("Экспорт Evernote (*.enex)"), QStringLiteral("Evernote export (*.enex)")));
    if (source.paths.isEmpty()) co_return std::nullopt;
  }
  if (!guarded) co_return std::nullopt;
  co_return source;
}

} // namespace

QCoro::Task<> importWithDialogs(QWidget* context, ImportServices services) {
  const QPointer<QWidget> guarded = context;
  const std::optional<ImportSource> source = co_await chooseSource(context, services);
  if (!source || !guarded || !services.newRun) co_return;
  const std::unique_ptr<ImportRun> run = services.newRun(*source);
  if (!run) co_return;
  QCoro::Task<> running = run->run();
  std::function<QWidget*(VDialogCloser<bool>)> builder = [&run, &services](VDialogCloser<bool> close) -> QWidget* {
    return new ImportProgressView(*run, services.openLog, close);
  };
  // Only Done closes it, once the import has ended; a window that goes away takes the dialog with it.
  co_await showVDialog<bool>(guarded, std::move(builder), VDialogOptions{.dismissible = false, .width = kDialogWidth});
  run->cancel();
  co_await std::move(running);
}

void startImport(QWidget* context) {
  launchDetached(QStringLiteral("import"),
                 importWithDialogs(context, ImportServices::forSession(NotesSession::instance())));
}

} // namespace velmo
