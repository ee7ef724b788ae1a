#pragma once

#include "core/import/imported_note.h"
#include "core/system/liveness.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QTemporaryDir;

namespace velmo {

class NotesSession;
struct Folder;
struct Note;

// Where an import reads from.
struct ImportSource {
  enum class Kind { markdownFolder, enexFiles };
  Kind kind = Kind::markdownFolder;
  QStringList paths; // the folder, or the export files
};

// One import into the session: the source is read on a worker thread, then its notes are written one after another
// on the interface thread, each with its attachments stored first, so that every note is written whole or not at
// all. Cancelling stops before the next note; what was written stays. Observable: changed() after every step.
class ImportRun : public QObject {
  Q_OBJECT

public:
  enum class Stage { reading, writing, finished, cancelled, failed };

  ImportRun(NotesSession& session, ImportSource source, QObject* parent = nullptr);
  ~ImportRun() override;

  // Reads and writes everything. Never throws: a failure that ends the import is recorded in the error log and
  // leaves the stage `failed`; what was written before it stays.
  QCoro::Task<> run();
  void cancel();

  Stage stage() const { return stage_; }
  bool ended() const { return stage_ == Stage::finished || stage_ == Stage::cancelled || stage_ == Stage::failed; }
  // Cancel was asked for and the run has not stopped yet.
  bool cancelling() const { return !ended() && cancelled_->load(); }
  int notesTotal() const { return notesTotal_; }
  int notesWritten() const { return notesWritten_; }
  int filesWritten() const { return filesWritten_; }
  int foldersWritten() const { return foldersWritten_; }
  // What was left out and why, in the order met.
  const std::vector<ImportSkip>& skipped() const { return skipped_; }

  // The reader's words for a reason, for the error log.
  static QString reasonText(SkipReason reason);

signals:
  void changed();

private:
  QCoro::Task<ImportPlan> read();
  QCoro::Task<> write(ImportPlan plan);
  QCoro::Task<std::optional<BoundFile>> store(const ImportedNote& note, const ImportedFile& file);
  std::optional<QString> folderFor(const QStringList& path, std::vector<Folder>& created);
  void flush(std::vector<Folder>& folders, std::vector<Note>& notes);
  void logSkips() const;
  void setStage(Stage stage);

  NotesSession& session_;
  ImportSource source_;
  std::shared_ptr<std::atomic_bool> cancelled_ = std::make_shared<std::atomic_bool>(false);
  std::unique_ptr<QTemporaryDir> scratch_; // resources of export files until they are stored
  QThreadPool reading_;
  Stage stage_ = Stage::reading;
  int notesTotal_ = 0;
  int notesWritten_ = 0;
  int filesWritten_ = 0;
  int foldersWritten_ = 0;
  qint64 folderOrder_ = 0;
  QHash<QString, QString> folderIds_; // folder path (joined) → id of the folder made for it
  std::vector<ImportSkip> skipped_;
  Liveness liveness_; // last member
};

} // namespace velmo
