/*
 * Decodes a picture from a path or from bytes in memory; both ways share one routine that shrinks
 * while decoding and reports the unscaled size.
 */
#include "features/editor/attachments/picture_decoding.h"

#include <QBuffer>
#include <QImageReader>

namespace velmo {
namespace {

void readInto(QImageReader& reader, QSize bound, DecodedPicture& out) {
  reader.setAutoTransform(true);
  const QSize raw = reader.size();
  const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
  // Size and scaled size are both taken before rotation. With a 600 × 520 bound, a turned 4000 ×
  // 3000 picture is scaled to 520 × 390 and comes out as 390 × 520, natural 3000 × 4000.
  const QSize limit = turned ? bound.transposed() : bound;
  if (raw.isValid() && (raw.width() > limit.width() || raw.height() > limit.height())) {
    reader.setScaledSize(raw.scaled(limit, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return;
  out.natural = raw.isValid() ? (turned ? raw.transposed() : raw) : image.size();
  out.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

DecodedPicture decodePicture(const QString& path, QSize bound) {
  DecodedPicture out;
  QImageReader reader(path);
  readInto(reader, bound, out);
  return out;
}

DecodedPicture decodePictureData(const QByteArray& bytes, QSize bound) {
  DecodedPicture out;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  readInto(reader, bound, out);
  return out;
}

} // namespace velmo
