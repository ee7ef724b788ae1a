/*
 * Carries out what the user does with a note's attachments: adding chosen, dropped or pasted
 * files, opening one and saving one elsewhere. The inserting coroutines end in insertFile, which
 * checks a file, stores it through the services and puts its block at the caret. Opening and
 * saving both start with namedCopy, which turns a blob into a file with a usable name. Widgets are
 * held through QPointer because a screen can close during a co_await, and the pointers are tested
 * again before the editor is used. A failure ends as a toast, except in namedCopy, which throws to
 * its caller.
 */
#include "features/editor/attachments/attachment_actions.h"

#include "core/document/block_nodes.h"
#include "core/l10n/l10n.h"
#include "core/system/app_paths.h"
#include "core/ui/v_confirm.h"
#include "core/ui/v_toast.h"
#include "features/editor/attachments/attachment_files.h"
#include "features/editor/body/block_editor.h"
#include "features/editor/editing/block_commands.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <stdexcept>

namespace velmo {
namespace {

// A screen that closed during a wait has left the pointer null, and the message is then dropped.
void toastIfShown(const QPointer<QWidget>& context, const QString& message, bool error) {
  if (context) showVToast(context, message, error);
}

// The marks follow the language of the sentence being built, not the current setting: callers
// build both translations and pass the matching flag.
QString quoted(const QString& name, bool english) {
  return english ? QStringLiteral("“") + name + QStringLiteral("”") : QStringLiteral("«") + name + QStringLiteral("»");
}

QString tooLargeMessage(const QString& name) {
  return velmo::tr(QStringLiteral("Файл ") + quoted(name, false) +
                       QStringLiteral(" больше 25 МБ — его нельзя добавить в заметку."),
                   QStringLiteral("The file ") + quoted(name, true) +
                       QStringLiteral(" is larger than 25 MB and cannot be added to a note."));
}

QString notAddedMessage(const QString& name) {
  return velmo::tr(QStringLiteral("Не удалось добавить ") + quoted(name, false) +
                       QStringLiteral(". Попробуйте ещё раз."),
                   QStringLiteral("Could not add ") + quoted(name, true) + QStringLiteral(". Please try again."));
}

// One path element that stays inside its folder: forbidden characters replaced, never empty, "." or "..".
QString copyName(const QString& name, const QString& fallback) {
  // For the name ".." plainFileName changes nothing, the test refuses it and the fallback gets its
  // turn; "a/b" comes back at once as "a_b". A name of spaces alone counts as empty.
  for (const QString& candidate : {name, fallback}) {
    const QString plain = plainFileName(candidate);
    if (!plain.trimmed().isEmpty() && plain != QLatin1String(".") && plain != QLatin1String("..")) return plain;
  }
  // Reached when both the name and the fallback were refused.
  return QStringLiteral("_");
}

void copyReplacing(const QString& source, const QString& target) {
  // QFile::copy does not overwrite, so an existing target has to be removed first.
  if (QFileInfo::exists(target) && !QFile::remove(target)) throw std::runtime_error("cannot replace the file");
  if (!QFile::copy(source, target)) throw std::runtime_error("cannot copy the file");
}

// Encoding a large picture takes longer than a frame, so it happens on a worker thread.
bool writePng(const QImage& image, const QString& path) {
  return image.save(path, "PNG");
}

} // namespace

QCoro::Task<> pickAndInsert(QWidget* context, BlockEditor* editor, InsertKind kind, AttachmentServices services) {
  // The raw pointers can dangle once the coroutine has been suspended; these guarded ones live in
  // its frame and turn null instead.
  const QPointer<QWidget> screen = context;
  const QPointer<BlockEditor> body = editor;
  QStringList chosen;
  try {
    QCoro::Task<QStringList> choosing = services.desktop.chooseFiles(context, kind);
    chosen = co_await std::move(choosing);
  } catch (const std::exception&) {
    toastIfShown(
        screen,
        velmo::tr(QStringLiteral("Не удалось открыть выбор файла."), QStringLiteral("Could not open the file picker.")),
        true);
    co_return;
  }
  // A cancelled dialog gives an empty list, so the loop does nothing and no message appears.
  for (const QString& path : chosen) {
    // Tested before each file, because the screen may have closed while the previous one was being
    // stored.
    if (!screen || !body) co_return;
    QCoro::Task<bool> inserting = insertFile(screen, body, path, kind == InsertKind::image, services);
    // The result is ignored on purpose of the sequence: a refused file has shown its own toast,
    // and the next one is still tried.
    co_await std::move(inserting);
  }
}

QCoro::Task<bool> insertFile(QWidget* context, BlockEditor* editor, QString path, bool asPicture,
                             AttachmentServices services) {
  const QPointer<QWidget> screen = context;
  const QPointer<BlockEditor> body = editor;
  const QFileInfo info(path);
  const QString name = info.fileName();
  try {
    // False for a missing path and for a folder; the throw leads to the general toast at the end.
    if (!info.isFile()) throw std::runtime_error("not a readable file");
    // The comparison is strict, so a file of exactly 26,214,400 bytes passes. Checking before
    // addAttachment means that nothing is stored for a refused file.
    if (info.size() > kMaxAttachmentBytes) {
      toastIfShown(screen, tooLargeMessage(name), true);
      co_return false;
    }
    QCoro::Task<BlobInfo> adding = services.addAttachment(path, name);
    const BlobInfo blob = co_await std::move(adding);
    // The screen closed meanwhile: the blob stays stored, but there is no editor to put it in.
    if (!screen || !body) co_return false;
    // Checked after the wait, since the note can become read-only while the file is being stored.
    if (!body->isEditable()) throw std::runtime_error("the note became read-only");
    // Both conditions are needed for a picture block: "scan.tif" becomes a card even with
    // asPicture set, because tif is not among the extensions isImageName knows.
    const Block block = asPicture && isImageName(name) ? blobImageNode(blob.id.toStdString(), blob.name.toStdString())
                                                       : attachmentNode(blob.id.toStdString(), blob.mime.toStdString(),
                                                                        blob.name.toStdString(), blob.size);
    // textCursor() hands out a copy, so the editor's own caret takes its position only when the
    // copy is set back; the next file of a batch goes in from there.
    QTextCursor cursor = body->textCursor();
    insertBlockNode(cursor, block);
    body->setTextCursor(cursor);
    body->ensureCursorVisible();
    co_return true;
  } catch (const std::exception&) {
    toastIfShown(screen, notAddedMessage(name), true);
  }
  co_return false;
}

DroppedMedia DroppedMedia::from(const QMimeData& data) {
  DroppedMedia media;
  if (data.hasUrls()) {
    for (const QUrl& url : data.urls()) {
      // Web addresses, folders and paths that no longer exist are passed over.
      if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) media.files.append(url.toLocalFile());
    }
  }
  // An image offered beside usable files is ignored, so a picture copied as a file is inserted
  // once, from the file.
  if (media.files.isEmpty() && data.hasImage()) media.image = qvariant_cast<QImage>(data.imageData());
  return media;
}

QCoro::Task<> insertDropped(QWidget* context, BlockEditor* editor, DroppedMedia media, AttachmentServices services) {
  const QPointer<QWidget> screen = context;
  const QPointer<BlockEditor> body = editor;
  for (const QString& path : media.files) {
    if (!screen || !body) co_return;
    QCoro::Task<bool> inserting = insertFile(screen, body, path, true, services);
    co_await std::move(inserting);
  }
  if (media.image.isNull()) co_return;
  // A pasted picture has no file: it becomes a PNG named after the moment it arrived.
  const QTemporaryDir folder;
  // The time is written with full stops because Windows does not allow colons in file names. The
  // .png ending is what makes insertFile choose a picture block.
  const QString name = velmo::tr(QStringLiteral("Картинка"), QStringLiteral("Picture")) + QLatin1Char(' ') +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) +
                       QStringLiteral(".png");
  const QString path = QDir(folder.path()).filePath(name);
  bool written = false;
  // Without a temporary folder nothing is written, and the flag stays false for the toast below.
  if (folder.isValid()) {
    // QtConcurrent::run copies its arguments, so the worker does not depend on this frame's
    // variables.
    QFuture<bool> writing = QtConcurrent::run(writePng, media.image, path);
    written = co_await writing;
  }
  if (!written) {
    toastIfShown(screen, notAddedMessage(name), true);
    co_return;
  }
  if (!screen || !body) co_return;
  // The temporary folder is deleted when this coroutine ends, so the insert has to be awaited
  // here: it reads the file from that folder.
  QCoro::Task<bool> inserting = insertFile(screen, body, path, true, services);
  co_await std::move(inserting);
}

QCoro::Task<QString> namedCopy(QString blobId, QString name, AttachmentServices services) {
  const QString root = services.desktop.openCopiesDir;
  if (root.isEmpty()) throw std::runtime_error("no folder for opened copies");
  QCoro::Task<QString> fetching = services.attachmentFile(blobId);
  const QString file = co_await std::move(fetching);
  AppPaths::ensure(root);
  // A folder per blob keeps attachments apart that share a name, such as two files called
  // "report.pdf".
  const QDir folder(AppPaths::ensure(QDir(root).filePath(copyName(blobId, QStringLiteral("blob")))));
  // Named as the system will see it, so that the kind checked before opening is the kind that is opened.
  const QString target = folder.filePath(copyName(openingName(name), blobId));
  // Always written afresh: whatever lies there may have been changed since.
  copyReplacing(file, target);
  // Without a marking function this step is skipped; one that reports false fails the whole call,
  // so callers do not receive a copy whose marking was refused.
  if (services.desktop.markFromInternet && !services.desktop.markFromInternet(target))
    throw std::runtime_error("cannot mark the copy as coming from elsewhere");
  co_return target;
}

QCoro::Task<> openAttachment(QWidget* context, QString blobId, QString name, AttachmentServices services) {
  const QPointer<QWidget> screen = context;
  // The question comes before anything is fetched, so declining costs no download and leaves no
  // copy.
  if (asksBeforeOpening(name)) {
    if (!screen) co_return;
    const QString title = velmo::tr(QStringLiteral("Открыть этот файл?"), QStringLiteral("Open this file?"));
    const QString message =
        velmo::tr(QStringLiteral("Файлы такого типа могут запускать программы. Откройте ") + quoted(name, false) +
                      QStringLiteral(", только если уверены в его источнике."),
                  QStringLiteral("Files of this type can run programs. Open ") + quoted(name, true) +
                      QStringLiteral(" only if you trust where it came from."));
    const QString confirm = velmo::tr(QStringLiteral("Открыть"), QStringLiteral("Open"));
    QCoro::Task<bool> asking = showVConfirm(screen, confirm, message, title);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed) co_return;
  }
  try {
    QCoro::Task<QString> copying = namedCopy(blobId, name, services);
    const QString copy = co_await std::move(copying);
    // A false result is turned into an exception so that it shares the toast with a failed copy.
    if (!services.desktop.openFile(copy)) throw std::runtime_error("no application opened the file");
  } catch (const std::exception&) {
    toastIfShown(screen,
                 velmo::tr(QStringLiteral("Не удалось открыть файл."), QStringLiteral("Could not open the file.")),
                 true);
  }
}

QCoro::Task<> saveAttachmentAs(QWidget* context, QString blobId, QString name, AttachmentServices services) {
  const QPointer<QWidget> screen = context;
  try {
    // The copy is made before the dialog opens, so the user is asked for a place only when there
    // is a file to put there.
    QCoro::Task<QString> copying = namedCopy(blobId, name, services);
    const QString copy = co_await std::move(copying);
    const QString title = velmo::tr(QStringLiteral("Сохранить файл"), QStringLiteral("Save file"));
    QCoro::Task<std::optional<QString>> choosing =
        services.desktop.chooseSaveFile(screen, title, plainFileName(name), QString());
    const std::optional<QString> target = co_await std::move(choosing);
    // Cancelling is not a failure, so it ends without a toast.
    if (!target) co_return;
    copyReplacing(copy, *target);
    toastIfShown(screen, velmo::tr(QStringLiteral("Файл сохранён."), QStringLiteral("File saved.")), false);
  } catch (const std::exception&) {
    toastIfShown(screen,
                 velmo::tr(QStringLiteral("Не удалось сохранить файл."), QStringLiteral("Could not save the file.")),
                 true);
  }
}

} // namespace velmo
