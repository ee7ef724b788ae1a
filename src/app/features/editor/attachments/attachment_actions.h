#pragma once

#include "features/editor/attachments/attachment_services.h"
#include "features/editor/editing/insert_kind.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QMimeData;
class QWidget;

namespace velmo {

class BlockEditor;

// Lets the user choose files in the open dialog and inserts them one by one in the order chosen; pictures only for
// `image`. Stops when the screen (`context`) goes away.
QCoro::Task<> pickAndInsert(QWidget* context, BlockEditor* editor, InsertKind kind, AttachmentServices services);

// Stores one file as an attachment and inserts its block at the caret: a picture block when `asPicture` and the name
// is a picture's, else an attachment card. A file over 25 MB is refused with a toast and nothing is stored. True
// when the block was inserted.
QCoro::Task<bool> insertFile(QWidget* context, BlockEditor* editor, QString path, bool asPicture,
                             AttachmentServices services);

// What a drop or a paste brings that the insert path takes: local files (pictures shown inline, other files as
// cards) or a picture itself.
struct DroppedMedia {
  QStringList files;
  QImage image;

  bool isEmpty() const { return files.isEmpty() && image.isNull(); }
  static DroppedMedia from(const QMimeData& data);
};

// Inserts dropped or pasted media through insertFile, one after another; a picture arrives as a PNG file.
QCoro::Task<> insertDropped(QWidget* context, BlockEditor* editor, DroppedMedia media, AttachmentServices services);

// A plaintext copy of the blob named after the attachment, in the owner-only open-copies folder (one sub-folder per
// blob), written afresh every time and marked as coming from elsewhere. Throws when the blob or the copy cannot be
// had.
QCoro::Task<QString> namedCopy(QString blobId, QString name, AttachmentServices services);

// Opens the attachment with its default application, after a confirmation for kinds of file that can run programs.
QCoro::Task<> openAttachment(QWidget* context, QString blobId, QString name, AttachmentServices services);

// Saves a copy of the attachment where the user chooses.
QCoro::Task<> saveAttachmentAs(QWidget* context, QString blobId, QString name, AttachmentServices services);

} // namespace velmo
