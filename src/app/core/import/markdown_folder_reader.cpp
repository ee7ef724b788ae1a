/*
 * Walks a folder tree and turns the Markdown files it accepts into the notes of an import plan.
 * The walk hands each file to a step that checks its place and size, reads it and has the text
 * parsed, passing along a callback that judges the files the text links to. Both use one test for
 * lying inside the root, made on paths with symbolic links resolved. Notes and skips gather in one
 * plan that is moved out at the end, so a reader object serves a single run.
 */
#include "core/import/markdown_folder_reader.h"

#include "core/import/markdown_note_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace velmo {
namespace {

// A Markdown text larger than this is not a note anyone wrote by hand.
constexpr qint64 kMaxNoteBytes = 16 * 1024 * 1024;

bool isMarkdownName(const QString& name) {
  const QString suffix = QFileInfo(name).suffix().toLower();
  return suffix == QLatin1String("md") || suffix == QLatin1String("markdown");
}

class FolderReader {
public:
  // The root is stored in canonical form because later checks compare canonical paths with it; for
  // a folder that does not exist it is empty, and read returns an empty plan. cancelled is held by
  // reference and must outlive the object.
  FolderReader(const QString& root, const std::function<bool()>& cancelled)
      : root_(QFileInfo(root).canonicalFilePath()), cancelled_(cancelled) {}

  ImportPlan read() {
    if (!root_.isEmpty()) visit(root_, {});
    return std::move(plan_);
  }

private:
  bool stopped() const { return cancelled_ && cancelled_(); }

  // Whether a path (resolved) lies inside the imported folder.
  bool inside(const QString& canonical) const { return !canonical.isEmpty() && canonical.startsWith(root_ + u'/'); }

  void visit(const QString& dir, const QStringList& folderPath) {
    // Names in a stable order, as a person sees the folder; links are not followed into other folders.
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                                          QDir::Name | QDir::IgnoreCase | QDir::DirsLast);
    for (const QFileInfo& entry : entries) {
      if (stopped()) return;
      // A linked folder could lead back to one above it and make the walk endless.
      if (entry.isSymLink() && entry.isDir()) continue;
      if (entry.isDir()) {
        visit(entry.filePath(), folderPath + QStringList{entry.fileName()});
      } else if (isMarkdownName(entry.fileName())) {
        readNote(entry, folderPath);
      }
    }
  }

  LinkedFile resolve(const QString& noteDir, const QString& relative) const {
    const QFileInfo target(QDir(noteDir).filePath(relative));
    // Asked before the canonical path, which is empty for a file that does not exist and would
    // make it count as outside.
    if (!target.exists()) return {LinkedFile::Kind::missing, {}, 0};
    const QString canonical = target.canonicalFilePath();
    if (!inside(canonical)) return {LinkedFile::Kind::outside, {}, 0};
    if (!target.isFile()) return {LinkedFile::Kind::missing, {}, 0};
    if (isMarkdownName(canonical)) return {LinkedFile::Kind::note, canonical, target.size()};
    return {LinkedFile::Kind::file, canonical, target.size()};
  }

  void readNote(const QFileInfo& file, const QStringList& folderPath) {
    const QString source = QDir(root_).relativeFilePath(file.filePath());
    // The entry can be a symbolic link to a file elsewhere. The slash that the test adds to the
    // root keeps "/a/notes2/x.md" from passing for "/a/notes".
    if (!inside(file.canonicalFilePath())) {
      plan_.skips.push_back({source, {}, SkipReason::outside});
      return;
    }
    if (file.size() > kMaxNoteBytes) {
      plan_.skips.push_back({source, {}, SkipReason::tooLarge});
      return;
    }
    QFile in(file.filePath());
    if (!in.open(QIODevice::ReadOnly)) {
      plan_.skips.push_back({source, {}, SkipReason::unreadable});
      return;
    }
    const QByteArray text = in.readAll();
    // readAll returns what it got before a fault, so the error has to be asked for separately; a
    // partly read note is not imported.
    if (in.error() != QFileDevice::NoError) {
      plan_.skips.push_back({source, {}, SkipReason::unreadable});
      return;
    }
    const QString dir = file.absolutePath();
    MarkdownNote read =
        readMarkdownNote(std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                         file.completeBaseName(), [&](const QString& relative) { return resolve(dir, relative); });
    // The note reader is not told the file's path, so the source is filled in here.
    for (ImportSkip& skip : read.skips) {
      skip.source = source;
      plan_.skips.push_back(std::move(skip));
    }
    ImportedNote& note = read.note;
    note.folderPath = folderPath;
    note.source = source;
    const QDateTime modified = file.lastModified();
    const QDateTime born = file.birthTime();
    if (modified.isValid()) note.updatedAt = Timestamp::fromDateTime(modified);
    // Some file systems keep no birth time; the modification time then stands in, so updatedAt has
    // to be set first.
    note.createdAt = born.isValid() ? Timestamp::fromDateTime(born) : note.updatedAt;
    plan_.notes.push_back(std::move(note));
  }

  QString root_;
  const std::function<bool()>& cancelled_;
  ImportPlan plan_;
};

} // namespace

ImportPlan readMarkdownFolder(const QString& root, const std::function<bool()>& cancelled) {
  return FolderReader(root, cancelled).read();
}

} // namespace velmo
