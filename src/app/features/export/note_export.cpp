#include "features/export/export_files.h"
#include "features/export/export_names.h"
#include "features/export/markdown_export.h"
#include "features/export/note_markdown.h"

#include <QDir>
#include <QFileInfo>

namespace velmo {
namespace {

// The copy keeps the attachment's own name; it must still be one plain element inside "attachments".
QString attachmentFileName(const QString& name, const QString& blobId) {
  for (const QString& candidate : {name, blobId}) {
    const QString cleaned = replaceForbidden(candidate);
    if (!cleaned.trimmed().isEmpty() && cleaned != QLatin1String(".") && cleaned != QLatin1String("..")) {
      return cleaned;
    }
  }
  return QStringLiteral("_");
}

} // namespace

QString suggestedMarkdownName(const Note& note, bool english) {
  QString title = replaceForbidden(note.title.trimmed());
  if (title.isEmpty()) title = english ? QStringLiteral("Note") : QStringLiteral("Заметка");
  return title + QStringLiteral(".md");
}

QCoro::Task<QString> exportNoteTo(QString path, Note note, ExportSources sources) {
  const QString markdown = noteMarkdown(note, sources.english, sources.blobNameLookup());
  if (!path.toLower().endsWith(QLatin1String(".md"))) path += QStringLiteral(".md");
  writeExportFile(path, markdown);
  const AttachmentMap attachments = noteAttachments(note, sources.blobNameLookup());
  if (attachments.empty()) co_return path;
  const QString dir = QFileInfo(path).dir().filePath(QStringLiteral("attachments"));
  ensureExportDir(dir);
  for (const auto& [blobId, name] : attachments) {
    const QString id = QString::fromStdString(blobId);
    if (!sources.attachmentFile) throw ExportError("no attachment source");
    const QString file = co_await sources.attachmentFile(id);
    copyExportFile(file, QDir(dir).filePath(attachmentFileName(QString::fromStdString(name), id)));
  }
  co_return path;
}

} // namespace velmo
