#include "features/export/export_files.h"
#include "features/export/export_names.h"
#include "features/export/markdown_export.h"
#include "features/export/note_markdown.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace velmo {
namespace {

// The names already in `dir`, in lower case: a same-named file there (from an earlier export or anything else)
// is never replaced.
QSet<QString> namesIn(const QString& dir) {
  QSet<QString> names;
  const QStringList entries =
      QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entry : entries)
    names.insert(entry.toLower());
  return names;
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
  QSet<QString> used = namesIn(dir);
  for (const auto& [blobId, name] : attachments) {
    const QString id = QString::fromStdString(blobId);
    if (!sources.attachmentFile) throw ExportError("no attachment source");
    const QString file = co_await sources.attachmentFile(id);
    const QString fileName = uniqueFileName(used, safeName(QString::fromStdString(name), id));
    copyExportFile(file, QDir(dir).filePath(fileName));
  }
  co_return path;
}

} // namespace velmo
