/*
 * Writes a vault into one export folder, note by note, with the tasks file last. One VaultLayout
 * hands out the names for the whole run. For each note the file name and the attachment names are
 * claimed before the text is built, because its links must name the copies; the attachments are
 * copied once the note is on disk. A failed attachment or unreadable document is absorbed on the
 * spot, while a failed write leaves the loop and ends the export.
 */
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

// An untitled note is named after the first line of its text. If that is blank as well, safeName
// supplies its fallback.
QString noteFileTitle(const Note& note) {
  if (!note.title.trimmed().isEmpty()) return note.title;
  return note.plainText().section(u'\n', 0, 0);
}

// Only building the text is guarded here. The write happens in the caller, so its failure still
// ends the export.
QString markdownOrEmpty(const Note& note, const ExportSources& sources, const BlobNameLookup& copiedAs) {
  try {
    return noteMarkdown(note, sources.english, sources.blobNameLookup(), copiedAs);
  } catch (const std::exception&) {
    return {};
  }
}

QString taskLine(const Task& task) {
  QString line = QStringLiteral("- [") + (task.done ? u'x' : u' ') + QStringLiteral("] ") + task.title;
  // The time is written only together with a date; a task with a time alone shows neither.
  if (task.due) {
    line += QStringLiteral(" \U0001F4C5 ") + task.due->toString(QStringLiteral("yyyy-MM-dd"));
    if (task.dueTime) line += u' ' + *task.dueTime;
  }
  line += u'\n';
  const QString details = task.details.value_or(QString()).trimmed();
  if (!details.isEmpty()) {
    // Two spaces before each line keep the details inside the list item: "a\nb" becomes "  a\n
    // b".
    line += QStringLiteral("  ") + QString(details).replace(u'\n', QStringLiteral("\n  ")) + u'\n';
  }
  return line;
}

// The file names of a note's attachments in `dir`, taken now so that the note's links can name them.
AttachmentCopies claimCopies(VaultLayout& layout, const QString& dir, const AttachmentMap& attachments,
                             const ExportSources& sources) {
  AttachmentCopies copies;
  for (const auto& entry : attachments) {
    const QString blobId = QString::fromStdString(entry.first);
    // Without a recorded name the blob id serves as the name, and it is also the fallback when the
    // name cleans to nothing.
    const std::optional<QString> recordName = sources.attachmentName ? sources.attachmentName(blobId) : std::nullopt;
    copies.emplace_back(blobId, layout.claimFile(dir, safeName(recordName.value_or(blobId), blobId)));
  }
  return copies;
}

// Copies one attachment beside its note; a failure skips just this attachment.
QCoro::Task<void> exportAttachment(const QString& dir, const QString& blobId, const QString& fileName,
                                   const ExportSources& sources) {
  try {
    if (!sources.attachmentFile) co_return;
    const QString file = co_await sources.attachmentFile(blobId);
    // Created only after a file has been delivered, so a note whose attachments all fail adds no
    // empty folder.
    ensureExportDir(dir);
    copyExportFile(file, QDir(dir).filePath(fileName));
  } catch (const std::exception&) {
    // Skipped: the export goes on without this attachment.
  }
}

} // namespace

// The lookup holds its own copy of attachmentName, so it can outlive this object. Without
// attachmentName the result is an empty function.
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
  // The claim below must stay ahead of the notes: as the first in exportDir it is sure to get the
  // plain name, which is why its result can be ignored.
  const QString tasksFile = tasksWord(input.sources.english) + QStringLiteral(".md");
  // The tasks file keeps its name; a top-level note of the same name is numbered instead of being overwritten.
  if (!input.tasks.empty()) layout.claim(exportDir, tasksWord(input.sources.english), QStringLiteral(".md"));

  const int total = static_cast<int>(input.notes.size());
  if (progress) progress(0, total);
  int done = 0;
  for (const Note& note : input.notes) {
    // Directories are made only for folders that a note needs, parents included; a folder with no
    // notes beneath it does not appear in the export.
    const QString dir = layout.dirOf(note.folderId);
    ensureExportDir(dir);
    const QString fileName = layout.claim(dir, safeName(noteFileTitle(note)), QStringLiteral(".md"));
    const QString attachmentDir = QDir(dir).filePath(QStringLiteral("attachments"));
    const AttachmentCopies copies =
        claimCopies(layout, attachmentDir, noteAttachments(note, input.sources.blobNameLookup()), input.sources);
    writeExportFile(QDir(dir).filePath(fileName), markdownOrEmpty(note, input.sources, copiedAsLookup(copies)));
    for (const auto& [blobId, copyName] : copies) {
      // exportAttachment takes references, which stay valid because this coroutine holds the
      // values until the await is over.
      co_await exportAttachment(attachmentDir, blobId, copyName, input.sources);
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
