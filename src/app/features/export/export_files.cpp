#include "features/export/export_files.h"

#include "features/export/markdown_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

namespace velmo {

void ensureExportDir(const QString& dir) {
  if (!QDir().mkpath(dir)) throw ExportError("could not create the folder " + dir.toStdString());
}

void writeExportFile(const QString& path, const QString& text) {
  QFile file(path);
  const QByteArray bytes = text.toUtf8();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
    throw ExportError("could not write " + path.toStdString());
  }
  file.close();
  if (file.error() != QFileDevice::NoError) throw ExportError("could not write " + path.toStdString());
}

void copyExportFile(const QString& source, const QString& target) {
  const QFileInfo existing(target);
  // A link left at the target is replaced, never followed.
  if (existing.isSymLink() && !QFile::remove(target)) throw ExportError("could not replace " + target.toStdString());
  // QFile::copy syncs every copy to disk through a temporary file; an export of many attachments does not need that.
  std::error_code error;
  std::filesystem::copy_file(std::filesystem::path(source.toStdU16String()),
                             std::filesystem::path(target.toStdU16String()),
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) throw ExportError("could not copy to " + target.toStdString());
}

} // namespace velmo
