#pragma once

#include "core/document/markdown_encoder.h"
#include "core/store/model.h"

#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <vector>

namespace velmo {

// A file or folder of an export could not be created or written.
struct ExportError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Outcome of a vault export: the folder made for it and the number of notes written.
struct ExportResult {
  QString path;
  int noteCount = 0;
};

// What an export needs from the rest of the program.
struct ExportSources {
  // Name of the blob record of the local store, if any.
  std::function<std::optional<QString>(const QString& blobId)> attachmentName;
  // A local plaintext file of the blob, fetched first when needed; throws when it cannot be delivered.
  std::function<QCoro::Task<QString>(const QString& blobId)> attachmentFile;
  bool english = false;

  BlobNameLookup blobNameLookup() const;
};

// Everything a vault export writes.
struct VaultExportInput {
  std::vector<Note> notes;     // not in the trash, in the session's order
  std::vector<Folder> folders; // every folder of the local store
  std::vector<Task> tasks;     // not in the trash, done ones included, in the session's order
  ExportSources sources;
  QString stamp; // names the export folder; empty = the current local time
};

using ExportProgress = std::function<void(int done, int total)>;

// Writes every note as Markdown into a new folder "VelmoNotes <stamp>" inside `targetFolder`, mirroring the folder
// tree, with attachments beside the notes and a tasks file. A note whose Markdown cannot be built is written empty,
// an attachment that cannot be fetched or copied is skipped; any other failure throws ExportError.
QCoro::Task<ExportResult> exportVault(QString targetFolder, VaultExportInput input, ExportProgress progress = {});

// The file name the save dialog suggests for a note: the title with forbidden characters replaced, or "Note", then
// `extension` (".md", ".pdf").
QString suggestedExportName(const Note& note, bool english, const QString& extension);

// Writes one note to `path` (".md" appended when missing) and copies its attachments into "attachments" beside it.
// Returns the path written. Throws ExportError (or the document's DocumentFormatError) on failure; files already
// written stay.
QCoro::Task<QString> exportNoteTo(QString path, Note note, ExportSources sources);

} // namespace velmo
