// velmo-icon OUT.ico renders the brand mark into the Windows application icon: nine images from 16 to 256
// pixels. The smaller ones are stored as 32-bit bitmaps, which every version of Windows reads; 256 as PNG.
// velmo-icon --png SIDE OUT.png renders one square PNG (the Linux desktop icons in packaging/linux/icons).
#include "core/ui/mark_painter.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <array>
#include <cstdio>

namespace {

constexpr std::array kSides{16, 20, 24, 32, 40, 48, 64, 128, 256};

QImage renderMark(int side) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  velmo::MarkPainter().paint(painter, QSizeF(side, side));
  painter.end();
  return image;
}

void appendLe16(QByteArray& out, quint16 value) {
  const quint16 le = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&le), 2);
}

void appendLe32(QByteArray& out, quint32 value) {
  const quint32 le = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&le), 4);
}

// An icon image as a device-independent bitmap: header with doubled height, bottom-up BGRA rows, then the
// 1-bit mask (all zero: the alpha channel decides).
QByteArray bitmapImage(const QImage& image) {
  const int side = image.width();
  QByteArray out;
  appendLe32(out, 40);
  appendLe32(out, static_cast<quint32>(side));
  appendLe32(out, static_cast<quint32>(side * 2));
  appendLe16(out, 1);
  appendLe16(out, 32);
  for (int i = 0; i < 6; ++i) {
    appendLe32(out, 0);
  }
  for (int y = side - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < side; ++x) {
      appendLe32(out, row[x]); // ARGB32 as a little-endian word is B, G, R, A in memory
    }
  }
  const int maskRowBytes = ((side + 31) / 32) * 4;
  out.append(QByteArray(maskRowBytes * side, '\0'));
  return out;
}

QByteArray pngImage(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

QByteArray iconFile() {
  QByteArray header;
  QByteArray images;
  appendLe16(header, 0);
  appendLe16(header, 1);
  appendLe16(header, kSides.size());
  const int dataStart = 6 + 16 * static_cast<int>(kSides.size());
  for (const int side : kSides) {
    const QImage image = renderMark(side);
    const QByteArray data = side >= 256 ? pngImage(image) : bitmapImage(image);
    header.append(static_cast<char>(side >= 256 ? 0 : side));
    header.append(static_cast<char>(side >= 256 ? 0 : side));
    header.append('\0');
    header.append('\0');
    appendLe16(header, 1);
    appendLe16(header, 32);
    appendLe32(header, static_cast<quint32>(data.size()));
    appendLe32(header, static_cast<quint32>(dataStart + images.size()));
    images.append(data);
  }
  return header + images;
}

} // namespace

int main(int argc, char* argv[]) {
  QGuiApplication application(argc, argv);
  const bool png = argc == 4 && QByteArray(argv[1]) == "--png";
  const int side = png ? QByteArray(argv[2]).toInt() : 0;
  if ((argc != 2 && !png) || (png && (side < 16 || side > 1024))) {
    std::fprintf(stderr, "usage: velmo-icon OUT.ico | velmo-icon --png SIDE OUT.png\n");
    return 2;
  }
  const char* out = argv[argc - 1];
  QFile file(QString::fromLocal8Bit(out));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(png ? pngImage(renderMark(side)) : iconFile()) < 0) {
    std::fprintf(stderr, "cannot write %s\n", out);
    return 1;
  }
  return 0;
}
