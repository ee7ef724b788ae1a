/*
 * Connects the editor's attachment services to Qt's desktop functions and to a notes session.
 * forSession starts from the set that DesktopFiles::qt() gathers, adds the session's folder for
 * opened copies and wraps the session's two blob calls in lambdas. Those lambdas hold the session
 * through a QPointer, so the services may outlive it and then throw instead of reaching a
 * destroyed object.
 */
#include "features/editor/attachments/attachment_services.h"

#include "core/l10n/l10n.h"
#include "core/state/notes_session.h"
#include "core/ui/file_dialogs.h"
#include "platform/internet_zone.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <filesystem>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

namespace velmo {
namespace {

// The extensions are those isImageName accepts, in both cases for systems where the dialog matches
// patterns by case.
QString picturesFilter() {
  return velmo::tr(QStringLiteral("Картинки"), QStringLiteral("Pictures")) +
         QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.PNG *.JPG *.JPEG *.GIF *.WEBP *.BMP)");
}

// Dialogs belong to the top-level window rather than to the widget that asked; a null context
// gives a dialog without a parent.
QWidget* windowOf(QWidget* context) {
  return context ? context->window() : nullptr;
}

QCoro::Task<QStringList> chooseAttachmentFiles(QWidget* context, InsertKind kind) {
  const bool pictures = kind == InsertKind::image;
  const QString title = pictures ? velmo::tr(QStringLiteral("Выберите картинки"), QStringLiteral("Choose pictures"))
                                 : velmo::tr(QStringLiteral("Выберите файлы"), QStringLiteral("Choose files"));
  auto* dialog =
      new QFileDialog(windowOf(context), title, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  if (pictures) dialog->setNameFilter(picturesFilter());
  QCoro::Task<QStringList> running = runFileDialog(dialog);
  co_return co_await std::move(running);
}

QCoro::Task<std::optional<QString>> chooseSaveFileWithDialog(QWidget* context, QString title, QString suggestedName,
                                                             QString filter) {
  const QString start =
      QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(suggestedName);
  auto* dialog = new QFileDialog(windowOf(context), title, start);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  if (!filter.isEmpty()) dialog->setNameFilter(filter);
  dialog->selectFile(suggestedName);
  QCoro::Task<QStringList> running = runFileDialog(dialog);
  const QStringList chosen = co_await std::move(running);
  // An empty list and an empty first path both count as cancelled.
  if (chosen.isEmpty() || chosen.first().isEmpty()) co_return std::nullopt;
  co_return chosen.first();
}

} // namespace

DesktopFiles DesktopFiles::qt() {
  DesktopFiles files;
  files.chooseFiles = chooseAttachmentFiles;
  files.chooseSaveFile = chooseSaveFileWithDialog;
  // fromLocalFile keeps characters such as # as part of the path; parsed as a URL, the rest would
  // become a fragment.
  files.openFile = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
  files.markFromInternet = [](const QString& path) {
    // The wide form carries names in any script, whatever the local code page.
    return velmo::markFromInternet(std::filesystem::path(QDir::toNativeSeparators(path).toStdWString()));
  };
  return files;
}

AttachmentServices AttachmentServices::forSession(NotesSession& session) {
  AttachmentServices services;
  services.desktop = DesktopFiles::qt();
  services.desktop.openCopiesDir = session.openCopiesDir();
  const QPointer<NotesSession> guarded = &session;
  services.addAttachment = [guarded](QString path, QString name) -> QCoro::Task<BlobInfo> {
    // The captures belong to the lambda and not to the coroutine's frame, so the pointer is read
    // here, before the first suspension. The exception reaches whoever awaits the task.
    if (!guarded) throw std::runtime_error("the session has ended");
    co_return co_await guarded->addAttachment(std::move(path), std::move(name));
  };
  services.attachmentFile = [guarded](QString blobId) -> QCoro::Task<QString> {
    if (!guarded) throw std::runtime_error("the session has ended");
    co_return co_await guarded->attachmentFile(std::move(blobId));
  };
  return services;
}

} // namespace velmo
