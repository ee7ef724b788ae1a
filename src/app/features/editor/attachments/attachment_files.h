#pragma once

#include "core/theme/material_icon.h"

#include <QString>
#include <QtGlobal>

namespace velmo {

// Largest file a note takes as an attachment: 25 MB. A file of exactly this size is accepted.
inline constexpr qint64 kMaxAttachmentBytes = 25LL * 1024 * 1024;

// The extension of the last path element in lower case without its full stop; "" when there is none. A full stop
// that begins the name does not start an extension.
QString fileExtension(const QString& name);

// True for the picture extensions shown inline: png, jpg, jpeg, gif, webp, bmp.
bool isImageName(const QString& name);

// The name as Windows would store it: trailing full stops and spaces dropped ("x.exe. " is "x.exe").
QString openingName(const QString& name);

// False only for kinds that open to be looked at (pictures, PDF, plain text, office documents), judged by the
// extension of `openingName`; every other file is opened only after the user confirms.
bool asksBeforeOpening(const QString& name);

// "1023 B", "1.5 KB", "10 KB", "1.0 MB", "25 MB" (Russian units unless `english`).
QString formatFileSize(qint64 bytes, bool english);

// The icon of a file's type by its extension.
Icon fileIcon(const QString& name);

// The name with every character that file systems refuse (< > : " / \ | ? * and codes below 32) replaced by "_".
QString plainFileName(const QString& name);

} // namespace velmo
