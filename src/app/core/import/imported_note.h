#pragma once

#include "core/document/note_document.h"
#include "core/store/timestamp.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velmo {

// The largest file an import turns into an attachment, the same limit as a file added in the editor (25 MB).
inline constexpr qint64 kMaxImportedFileBytes = 25 * 1024 * 1024;

// A file that becomes an attachment of an imported note: a file on disk (beside a Markdown note, or the data of an
// Evernote resource written out while its export file was read) and the name the attachment gets.
struct ImportedFile {
  QString path;
  QString name;
  qint64 size = 0;
};

// One note as a reader found it. The document's image and attachment blocks stand for `files` by placeholder ids
// (`filePlaceholder`) until the files are stored and `bindFiles` puts the blob ids in.
struct ImportedNote {
  QStringList folderPath; // folder names from the top of the import, outermost first; empty = top level
  QString title;
  QStringList tags;
  NoteDocument doc;
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> updatedAt;
  std::vector<ImportedFile> files;
  QString source; // where the note came from, as the summary names it
};

// Why a note or a file of it was left out.
enum class SkipReason {
  tooLarge,   // a file over kMaxImportedFileBytes
  unreadable, // a file or note that cannot be read or parsed
  missing,    // a link to a file that is not there, a picture whose data is not in the export
  damaged,    // data that does not match its checksum or does not decode
  outside,    // a link to a file outside the imported folder
  encrypted,  // text encrypted by the other app, which only it can open
};

struct ImportSkip {
  QString source; // the note (or file) it belongs to
  QString item;   // the file or link left out; empty when the whole note was
  SkipReason reason = SkipReason::unreadable;
};

// What reading a source gave: the notes in the order they are written, and what was left out.
struct ImportPlan {
  std::vector<ImportedNote> notes;
  std::vector<ImportSkip> skips;
};

// The id an image or attachment block carries for `files[index]` until the file is stored.
QString filePlaceholder(std::size_t index);

// A stored file's blob: its id, media type and size, for the blocks that named it.
struct BoundFile {
  QString blobId;
  QString mime;
  qint64 size = 0;
};

// Replaces the placeholders with the blob ids of `bound` (by index). Blocks whose file could not be stored (none at
// its index) are removed; a note left without blocks gets one empty paragraph.
void bindFiles(NoteDocument& doc, const std::vector<std::optional<BoundFile>>& bound);

// The indexes of `files` that the document's blocks name; files no block names are not stored.
std::vector<std::size_t> referencedFiles(const NoteDocument& doc);

// Whether a file name has one of the picture extensions the editor shows as pictures.
bool isPictureName(const QString& name);

} // namespace velmo
