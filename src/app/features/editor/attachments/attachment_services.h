#pragma once

#include "core/store/local_store.h"
#include "features/editor/attachments/web_picture_download.h"
#include "features/editor/editing/insert_kind.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace velmo {

class NotesSession;

// The operating system's file services the editor uses: the open and save dialogs and opening a file with its
// default application. `qt()` gives Qt's; tests and the tour hand in their own.
struct DesktopFiles {
  // Files chosen in an open dialog (several allowed; pictures only for `image`), in the order returned; empty when
  // cancelled. Throws when the dialog cannot be shown.
  std::function<QCoro::Task<QStringList>(QWidget* context, InsertKind kind)> chooseFiles;
  // A path chosen in a save dialog, none when cancelled. `filter` as QFileDialog takes it; empty for all files.
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title, QString suggestedName,
                                                    QString filter)>
      chooseSaveFile;
  // Opens a local file with its default application; false when the system reports a failure.
  std::function<bool(const QString& path)> openFile;
  // Marks a file as having come from elsewhere, so that the system's own checks apply when it is opened; false when
  // the mark cannot be set.
  std::function<bool(const QString& path)> markFromInternet;
  // Where the named copies for opening and saving attachments go: the session's folder inside the owner-only data
  // folder (`forSession`); empty (as `qt()` leaves it) when attachments cannot be opened.
  QString openCopiesDir;

  static DesktopFiles qt();
};

// What the attachment views and the insert path need: the desktop and the session's attachment blobs.
struct AttachmentServices {
  DesktopFiles desktop;
  // Stores a file as a new attachment blob (sealed before it leaves the device); throws when it cannot.
  std::function<QCoro::Task<BlobInfo>(QString path, QString name)> addAttachment;
  // A local plaintext file of the blob, downloaded and opened first when the device lacks it; throws when it cannot.
  std::function<QCoro::Task<QString>(QString blobId)> attachmentFile;
  // Limits and network for pictures from the web.
  WebPictureAccess web;

  static AttachmentServices forSession(NotesSession& session);
};

} // namespace velmo
