/*
 * Carries an import from disk into the session in two phases. run() first awaits read(), which has
 * a worker thread turn the source into a plan of notes and skips, and then hands that plan to
 * write(). write() stores the files a note refers to, binds the results into its document and
 * gathers notes and new folders until flush() saves them as one batch. Both phases poll the same
 * shared cancel flag. Files that could not be taken collect as skips, which are logged once the
 * run ends, also after a failure.
 */
#include "core/state/import_run.h"

#include "core/import/enex_reader.h"
#include "core/import/markdown_folder_reader.h"
#include "core/state/notes_session.h"
#include "core/store/model.h"
#include "core/sync/blob_transfer.h"
#include "core/system/app_log.h"
#include "core/system/off_thread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <qcoro/qcorotimer.h>

namespace velmo {
namespace {

// Notes are written in batches that take about this long, so that the lists rebuild a few times a second, not
// once per note, and the window still paints between them.
constexpr qint64 kBatchMs = 120;
const QString kLogTag = QStringLiteral("import");

// Keeps each resource of an export file as a numbered file with its own extension, which names its media type.
ResourceStash stashIn(const QString& dir) {
  // Shared, because copies of the returned function must go on with one numbering; a plain int in
  // each copy would start again and overwrite earlier files.
  auto counter = std::make_shared<int>(0);
  return [dir, counter](const QByteArray& data, const QString& fileName) -> std::optional<QString> {
    const QString suffix = QFileInfo(fileName).suffix();
    // As the third resource, "map.png" becomes "2.png", and a name without an extension becomes
    // just "2". The number is used up even when the write fails.
    const QString path =
        QDir(dir).filePath(QString::number((*counter)++) + (suffix.isEmpty() ? QString() : u'.' + suffix));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) return std::nullopt;
    return path;
  };
}

// Runs on the reading thread and works only on its arguments. A cancelled read returns what was
// gathered so far.
ImportPlan readSource(const ImportSource& source, const QString& scratch,
                      const std::shared_ptr<std::atomic_bool>& cancelled) {
  const std::function<bool()> stop = [cancelled] { return cancelled->load(); };
  if (source.kind == ImportSource::Kind::markdownFolder) {
    return source.paths.isEmpty() ? ImportPlan{} : readMarkdownFolder(source.paths.front(), stop);
  }
  ImportPlan plan;
  // One stash serves all the export files, so the resources of the second file are numbered on
  // from those of the first in the same folder.
  const ResourceStash stash = stashIn(scratch);
  for (const QString& path : source.paths) {
    if (stop()) break;
    const QString name = QFileInfo(path).completeBaseName();
    QFile file(path);
    // A file that cannot be opened becomes a skip, and the remaining files are still read.
    if (scratch.isEmpty() || !file.open(QIODevice::ReadOnly)) {
      plan.skips.push_back({QFileInfo(path).fileName(), {}, SkipReason::unreadable});
      continue;
    }
    // "My.Notes.enex" gives the name "My.Notes"; a file called just ".enex" has an empty base name
    // and takes the fixed one.
    ImportPlan read = readEnex(file, name.isEmpty() ? QStringLiteral("Evernote") : name, stash, stop);
    std::move(read.notes.begin(), read.notes.end(), std::back_inserter(plan.notes));
    std::move(read.skips.begin(), read.skips.end(), std::back_inserter(plan.skips));
  }
  return plan;
}

} // namespace

ImportRun::ImportRun(NotesSession& session, ImportSource source, QObject* parent)
    : QObject(parent), session_(session), source_(std::move(source)) {
  reading_.setMaxThreadCount(1);
}

ImportRun::~ImportRun() {
  // Set before the wait, so that the reader stops at its next check instead of working through the
  // whole source.
  cancelled_->store(true);
  // The reader writes into the scratch folder: it is removed only once the reader is done with it.
  reading_.waitForDone();
}

QString ImportRun::reasonText(SkipReason reason) {
  switch (reason) {
  case SkipReason::tooLarge:
    return QStringLiteral("larger than 25 MB");
  case SkipReason::unreadable:
    return QStringLiteral("could not be read");
  case SkipReason::missing:
    return QStringLiteral("not found");
  case SkipReason::damaged:
    return QStringLiteral("damaged (its data does not match its checksum)");
  case SkipReason::outside:
    return QStringLiteral("outside the imported folder");
  case SkipReason::encrypted:
    return QStringLiteral("encrypted by the other app");
  }
  return {};
}

void ImportRun::cancel() {
  // exchange() returns the old value, so only the first call notifies. The stage stays as it is
  // here; run() moves it on.
  if (ended() || cancelled_->exchange(true)) return;
  emit changed();
}

void ImportRun::setStage(Stage stage) {
  stage_ = stage;
  emit changed();
}

QCoro::Task<> ImportRun::run() {
  // The object may be destroyed while the coroutine is suspended, so after an await its members
  // are touched only once `alive` has been checked.
  const Liveness::Watch alive = liveness_.watch();
  try {
    // Each awaited task is named first: the compiler mishandles temporaries inside a co_await expression.
    QCoro::Task<ImportPlan> reading = read();
    ImportPlan plan = co_await std::move(reading);
    if (!alive) co_return;
    QCoro::Task<> writing = write(std::move(plan));
    co_await std::move(writing);
    if (!alive) co_return;
    logSkips();
    // The flag is read once more: a cancel that arrives during the last pause ends as cancelled
    // even though no note was left.
    setStage(cancelled_->load() ? Stage::cancelled : Stage::finished);
  } catch (const std::exception& error) {
    AppLog::error(kLogTag, error);
    if (!alive) co_return;
    logSkips();
    setStage(Stage::failed);
  }
}

QCoro::Task<ImportPlan> ImportRun::read() {
  if (source_.kind == ImportSource::Kind::enexFiles) {
    scratch_ = std::make_unique<QTemporaryDir>();
    if (!scratch_->isValid()) throw std::runtime_error("no folder for the attachments of the export files");
  }
  const QString scratch = scratch_ ? scratch_->path() : QString();
  QCoro::Task<ImportPlan> reading = runOffThread(
      reading_, [source = source_, scratch, cancelled = cancelled_] { return readSource(source, scratch, cancelled); });
  co_return co_await std::move(reading);
}

// Returns the id of the innermost folder, or none for an empty path. After {"Work", "Trips"} has
// made two folders, {"Work", "Home"} finds "Work" and makes only "Home" below it. Parents enter
// `created` before their children. Only folders made in this run are looked up, not those the
// session already had.
std::optional<QString> ImportRun::folderFor(const QStringList& path, std::vector<Folder>& created) {
  std::optional<QString> parent;
  for (qsizetype depth = 0; depth < path.size(); ++depth) {
    // Joined with a null character, so that one folder named "a/b" and a folder "b" inside "a" get
    // different keys.
    const QString key = path.mid(0, depth + 1).join(QChar(0));
    if (const auto known = folderIds_.constFind(key); known != folderIds_.constEnd()) {
      parent = *known;
      continue;
    }
    Folder folder;
    folder.id = newId();
    folder.name = path[depth];
    folder.parentId = parent;
    folder.order = folderOrder_++;
    folderIds_.insert(key, folder.id);
    created.push_back(folder);
    parent = folder.id;
  }
  return parent;
}

// A file that fails becomes a skip and an empty result, so its note is still written. The
// references stay valid across the await because they point into the plan that write() holds in
// its frame.
QCoro::Task<std::optional<BoundFile>> ImportRun::store(const ImportedNote& note, const ImportedFile& file) {
  try {
    QCoro::Task<BlobInfo> adding = session_.addAttachment(file.path, file.name);
    const BlobInfo blob = co_await std::move(adding);
    ++filesWritten_;
    co_return BoundFile{blob.id, blob.mime, blob.size};
  } catch (const BlobTooLarge&) {
    skipped_.push_back({note.source, file.name, SkipReason::tooLarge});
  } catch (const std::exception& error) {
    AppLog::error(kLogTag, error);
    skipped_.push_back({note.source, file.name, SkipReason::unreadable});
  }
  co_return std::nullopt;
}

void ImportRun::flush(std::vector<Folder>& folders, std::vector<Note>& notes) {
  if (folders.empty() && notes.empty()) return;
  session_.saveImported(folders, notes);
  // Counted only after the save has returned, so a batch that failed is not reported as written.
  foldersWritten_ += static_cast<int>(folders.size());
  notesWritten_ += static_cast<int>(notes.size());
  folders.clear();
  notes.clear();
  emit changed();
}

QCoro::Task<> ImportRun::write(ImportPlan plan) {
  const Liveness::Watch alive = liveness_.watch();
  std::move(plan.skips.begin(), plan.skips.end(), std::back_inserter(skipped_));
  notesTotal_ = static_cast<int>(plan.notes.size());
  // New folders sort after the existing ones: with three in the session, the first one made gets
  // order 3.
  folderOrder_ = session_.folders().size();
  // After a cancel during reading the loop below stops before its first note, and nothing is
  // written.
  setStage(cancelled_->load() ? Stage::cancelled : Stage::writing);

  std::vector<Folder> folders;
  std::vector<Note> notes;
  QElapsedTimer batch;
  batch.start();
  for (ImportedNote& imported : plan.notes) {
    if (cancelled_->load()) break;
    // One slot per file; a slot stays empty when the document does not refer to the file or
    // storing it failed.
    std::vector<std::optional<BoundFile>> bound(imported.files.size());
    for (const std::size_t index : referencedFiles(imported.doc)) {
      if (index >= imported.files.size()) continue;
      QCoro::Task<std::optional<BoundFile>> storing = store(imported, imported.files[index]);
      bound[index] = co_await std::move(storing);
      if (!alive) co_return;
    }
    // Must come before toJson() below, which consumes the document.
    bindFiles(imported.doc, bound);
    Note note = Note::create(folderFor(imported.folderPath, folders));
    note.title = imported.title;
    note.tags = imported.tags;
    note.doc = std::move(imported.doc).toJson();
    if (imported.createdAt) note.createdAt = *imported.createdAt;
    note.updatedAt = imported.updatedAt.value_or(note.createdAt);
    notes.push_back(std::move(note));
    // Checked only between whole notes, so one note with slow attachments may fill a batch alone.
    if (batch.elapsed() >= kBatchMs) {
      flush(folders, notes);
      QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(0));
      co_await std::move(pause);
      if (!alive) co_return;
      batch.restart();
    }
  }
  // Saves the rest, including notes completed before a cancel broke the loop.
  flush(folders, notes);
}

void ImportRun::logSkips() const {
  // Gives for example "Trip — map.png: not found"; a skip without an item names only its source.
  for (const ImportSkip& skip : skipped_) {
    QString where = skip.source;
    if (!skip.item.isEmpty()) where += QStringLiteral(" — ") + skip.item;
    AppLog::error(kLogTag, QStringLiteral("Skipped"), where + QStringLiteral(": ") + reasonText(skip.reason),
                  QString());
  }
}

} // namespace velmo
