#include "features/editor/attachments/attachment_files.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace velmo {
namespace {

const QStringList kPictureExtensions{"png", "jpg", "jpeg", "gif", "webp", "bmp"};
// Pictures, PDF, plain text and office documents without macros: kinds whose default applications only show them.
// Every other kind may run something when opened, so it is opened only after the user confirms.
const QStringList kOpensWithoutAsking =
    kPictureExtensions + QStringList{"tif",  "tiff", "heic", "pdf", "txt",  "md",  "csv", "log", "doc",
                                     "docx", "xls",  "xlsx", "ppt", "pptx", "odt", "ods", "odp", "rtf"};

struct IconRule {
  QStringList extensions;
  const char* icon;
};

// First match wins; pictures come first.
const IconRule kIconRules[] = {
    {kPictureExtensions, "image"},
    {{"pdf", "doc", "docx", "txt", "md", "rtf", "odt"}, "description"},
    {{"xls", "xlsx", "csv", "ods"}, "table_chart"},
    {{"zip", "rar", "7z", "tar", "gz"}, "archive"},
    {{"mp3", "wav", "flac", "ogg", "m4a"}, "audiotrack"},
    {{"mp4", "mkv", "avi", "mov", "webm"}, "movie"},
};

// One decimal below 10, none from 10 on; a full stop as decimal sign whatever the locale.
QString scaled(double value) {
  if (value < 10) return QString::number(std::round(value * 10) / 10, 'f', 1);
  return QString::number(std::llround(value));
}

} // namespace

QString fileExtension(const QString& name) {
  const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
  const QString last = name.mid(slash + 1);
  const qsizetype dot = last.lastIndexOf(u'.');
  if (dot <= 0) return {};
  return last.mid(dot + 1).toLower();
}

bool isImageName(const QString& name) {
  return kPictureExtensions.contains(fileExtension(name));
}

QString openingName(const QString& name) {
  qsizetype end = name.size();
  while (end > 0 && (name[end - 1] == u'.' || name[end - 1] == u' '))
    --end;
  return name.left(end);
}

bool asksBeforeOpening(const QString& name) {
  return !kOpensWithoutAsking.contains(fileExtension(openingName(name)));
}

QString formatFileSize(qint64 bytes, bool english) {
  if (bytes < 1024) return QString::number(bytes) + (english ? QStringLiteral(" B") : QStringLiteral(" Б"));
  const double kilo = static_cast<double>(bytes) / 1024;
  if (kilo < 1024) return scaled(kilo) + (english ? QStringLiteral(" KB") : QStringLiteral(" КБ"));
  return scaled(kilo / 1024) + (english ? QStringLiteral(" MB") : QStringLiteral(" МБ"));
}

Icon fileIcon(const QString& name) {
  const QString extension = fileExtension(name);
  for (const IconRule& rule : kIconRules) {
    if (rule.extensions.contains(extension)) return Icon::named(QString::fromLatin1(rule.icon));
  }
  return Icon::named(u"insert_drive_file");
}

QString plainFileName(const QString& name) {
  QString out = name;
  for (QChar& ch : out) {
    if (ch.unicode() < 32 || QStringView(u"<>:\"/\\|?*").contains(ch)) ch = u'_';
  }
  return out;
}

} // namespace velmo
