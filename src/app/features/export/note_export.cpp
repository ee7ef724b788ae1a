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

QString suggestedExportName(const Note& note, bool english, const QString& extension) {
  QString title = replaceForbidden(note.title.trimmed());
  if (title.isEmpty()) title = english ? QStringLiteral("Note") : QStringLiteral("Заметка");
  return title + extension;
}

QCoro::Task<QString> exportNoteTo(QString path, Note note, ExportSources sources) {
  if (!path.toLower().endsWith(QLatin1String(".md"))) path += QStringLiteral(".md");
  const QString dir = QFileInfo(path).dir().filePath(QStringLiteral("attachments"));
  // Names are chosen before the note is written, so that its links name the files the copies get.
  QSet<QString> used = namesIn(dir);
  AttachmentCopies copies;
  for (const auto& [blobId, name] : noteAttachments(note, sources.blobNameLookup())) {
    const QString id = QString::fromStdString(blobId);
    copies.emplace_back(id, uniqueFileName(used, safeName(QString::fromStdString(name), id)));
  }
  writeExportFile(path, noteMarkdown(note, sources.english, sources.blobNameLookup(), copiedAsLookup(copies)));
  if (copies.empty()) co_return path;
  ensureExportDir(dir);
  for (const auto& [id, fileName] : copies) {
    if (!sources.attachmentFile) throw ExportError("no attachment source");
    const QString file = co_await sources.attachmentFile(id);
    copyExportFile(file, QDir(dir).filePath(fileName));
  }
  co_return path;
}

} // namespace velmo
