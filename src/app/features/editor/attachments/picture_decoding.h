#pragma once

#include "features/editor/attachments/web_picture_download.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

namespace velmo {

// A picture scaled down to fit the bound it was decoded for (device pixels), so that painting it is a plain copy,
// and the picture's own size for the layout. A null image when it cannot be decoded.
struct DecodedPicture {
  QImage image;
  QSize natural;
};

// A decoded picture, or why there is none when it came from the web.
struct DecodedPictureResult {
  DecodedPicture picture;
  std::optional<WebPictureFailure> webFailure;
};

// Both run on any thread.
DecodedPicture decodePicture(const QString& path, QSize bound);
DecodedPicture decodePictureData(const QByteArray& bytes, QSize bound);

} // namespace velmo
