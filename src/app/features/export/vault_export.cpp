#include "core/system/app_paths.h"
#include "features/export/export_files.h"
#include "features/export/export_names.h"
#include "features/export/markdown_export.h"
#include "features/export/note_markdown.h"
#include "features/export/vault_layout.h"

#include <QDir>
#include <chrono>
#include <qcoro/qcorotimer.h>

namespace velmo {
namespace {

QString tasksWord(bool english) {
  return english ? QStringLiteral("Tasks") : QStringLiteral("Задачи");
}

QString noteFileTitle(const Note& note) {
  if (!note.title.trimmed().isEmpty()) return note.title;
  return note.plainText().section(u'\n', 0, 0);
}

QString markdownOrEmpty(const Note& note, const ExportSources& sources) {
  try {
    return noteMarkdown(note, sources.english, sources.blobNameLookup());
  } catch (const std::exception&) {
    return {};
  }
}

QString taskLine(const Task& task) {
  QString line = QStringLiteral("- [") + (task.done ? u'x' : u' ') + QStringLiteral("] ") + task.title;
  if (task.due) {
    line += QStringLiteral(" \U0001F4C5 ") + task.due->toString(QStringLiteral("yyyy-MM-dd"));
    if (task.dueTime) line += u' ' + *task.dueTime;
  }
  line += u'\n';
  const QString details = task.details.value_or(QString()).trimmed();
  if (!details.isEmpty()) {
    line += QStringLiteral("  ") + QString(details).replace(u'\n', QStringLiteral("\n  ")) + u'\n';
  }
  return line;
}

// Copies one attachment beside its note; a failure skips just this attachment.
QCoro::Task<void> exportAttachment(VaultLayout& layout, const QString& dir, const QString& blobId,
                                   const ExportSources& sources) {
  try {
    const std::optional<QString> recordName = sources.attachmentName ? sources.attachmentName(blobId) : std::nullopt;
    if (!sources.attachmentFile) co_return;
    const QString file = co_await sources.attachmentFile(blobId);
    ensureExportDir(dir);
    const QString name = safeName(recordName.value_or(blobId), blobId);
    copyExportFile(file, QDir(dir).filePath(layout.claimFile(dir, name)));
  } catch (const std::exception&) {
    // Skipped: the export goes on without this attachment.
  }
}

} // namespace

BlobNameLookup ExportSources::blobNameLookup() const {
  if (!attachmentName) return {};
  return [lookup = attachmentName](const std::string& blobId) -> std::optional<std::string> {
    const auto name = lookup(QString::fromStdString(blobId));
    if (!name) return std::nullopt;
    return name->toStdString();
  };
}

QCoro::Task<ExportResult> exportVault(QString targetFolder, VaultExportInput input, ExportProgress progress) {
  const QString stamp = input.stamp.isEmpty() ? AppPaths::stamp() : input.stamp;
  const QString exportDir = QDir(targetFolder).filePath(QStringLiteral("VelmoNotes ") + stamp);
  ensureExportDir(exportDir);
  VaultLayout layout(exportDir, input.folders);
  const QString tasksFile = tasksWord(input.sources.english) + QStringLiteral(".md");
  // The tasks file keeps its name; a top-level note of the same name is numbered instead of being overwritten.
  if (!input.tasks.empty()) layout.claim(exportDir, tasksWord(input.sources.english), QStringLiteral(".md"));

  const int total = static_cast<int>(input.notes.size());
  if (progress) progress(0, total);
  int done = 0;
  for (const Note& note : input.notes) {
    const QString dir = layout.dirOf(note.folderId);
    ensureExportDir(dir);
    const QString fileName = layout.claim(dir, safeName(noteFileTitle(note)), QStringLiteral(".md"));
    writeExportFile(QDir(dir).filePath(fileName), markdownOrEmpty(note, input.sources));
    const AttachmentMap attachments = noteAttachments(note, input.sources.blobNameLookup());
    const QString attachmentDir = QDir(dir).filePath(QStringLiteral("attachments"));
    for (const auto& [blobId, name] : attachments) {
      co_await exportAttachment(layout, attachmentDir, QString::fromStdString(blobId), input.sources);
    }
    ++done;
    if (progress) progress(done, total);
    // Each note is a short step: between two of them the interface handles input and paints the progress.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
  }

  if (!input.tasks.empty()) {
    QString text = QStringLiteral("# ") + tasksWord(input.sources.english) + QStringLiteral("\n\n");
    for (const Task& task : input.tasks)
      text += taskLine(task);
    writeExportFile(QDir(exportDir).filePath(tasksFile), text);
  }
  co_return ExportResult{exportDir, total};
}

} // namespace velmo
