#pragma once

#include "core/api/api_records.h"
#include "core/crypto/secret_store.h"
#include "core/crypto/vault_crypto.h"
#include "core/state/note_summary_cache.h"
#include "core/state/notes_status.h"
#include "core/store/local_store.h"
#include "core/store/model.h"
#include "core/store/note_search.h"
#include "core/store/note_summary.h"
#include "core/store/note_title.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace velmo {

class HandoverWait;
class NoteHistory;
class NotesApi;
class SearchRunner;
class SyncEngine;
class VelmoIdLogin;
struct SyncTimings;

// Which notes `NotesSession::notes` lists. By default the untrashed notes at top level.
struct NoteQuery {
  bool all = false;                               // every untrashed note, whatever its folder
  std::optional<QString> folderId = std::nullopt; // the notes of this folder (none = top level)
  bool trash = false;                             // the trashed notes, whatever their folder
  std::optional<QString> tag = std::nullopt;      // the untrashed notes with this tag (any letter case), any folder
};

// One tag in use and the number of untrashed notes that carry it.
struct TagCount {
  QString name; // its spelling on the first listed note that carries it (pinned, then most recently edited)
  int notes = 0;
  friend bool operator==(const TagCount&, const TagCount&) = default;
};

// What a rename or deletion of a tag did to each note it changed: enough to put the tags back
// (NotesSession::undoTagChange) and to say what happened.
struct TagChange {
  struct NoteTags {
    QString noteId;
    QStringList before;
    QStringList after;
  };
  QString tag;                                     // as the person chose it
  std::optional<QString> renamedTo = std::nullopt; // the new name (normalised); none for a deletion
  std::vector<NoteTags> notes = {};                // one per note changed

  int count() const { return static_cast<int>(notes.size()); }
};

// Which tasks `NotesSession::tasks` lists.
struct TaskQuery {
  bool includeDone = true;
  bool trash = false;
};

// The one object through which the screens read and change the user's data and follow the account: it owns
// the service client, the local store, the sign-in object, the secret store and the sync engine, holds the
// unlocked vault key, and notifies `changed()` synchronously after every change of status or data.
// Everything runs on the UI thread.
class NotesSession : public QObject {
  Q_OBJECT

public:
  static constexpr int kTrashDays = 30;
  // Quiet time after the last write before the store's log is copied into the database.
  static constexpr int kCheckpointDelayMs = 1500;

  NotesSession(std::unique_ptr<NotesApi> api, QString blobsDir, std::unique_ptr<VelmoIdLogin> login,
               std::unique_ptr<SecretStore> secrets, std::unique_ptr<LocalStore> store, QObject* parent = nullptr);
  // The same with the sync engine's waits given (tests shorten them).
  NotesSession(std::unique_ptr<NotesApi> api, QString blobsDir, std::unique_ptr<VelmoIdLogin> login,
               std::unique_ptr<SecretStore> secrets, std::unique_ptr<LocalStore> store, const SyncTimings& timings,
               QObject* parent = nullptr);
  ~NotesSession() override;

  // The process-wide session, set once by start-up before the first screen is mounted.
  static NotesSession& instance();
  static void setInstance(NotesSession& session);

  NotesApi& api() { return *api_; }
  LocalStore& store() { return *store_; }
  VelmoIdLogin& login() { return *login_; }
  SecretStore& secrets() { return *secrets_; }
  SyncEngine& sync() { return *sync_; }
  // The notes' earlier versions: taken at the session's own triggers, listed and opened for the history panel.
  NoteHistory& history() { return *history_; }

  NotesStatus status() const { return status_; }
  qint64 changeCount() const { return changeCount_; }
  const std::vector<HandoverPending>& handovers() const { return handovers_; }
  bool endedRemotely() const { return endedRemotely_; }
  const std::optional<QString>& name() const { return name_; }
  const std::optional<VaultCrypto>& crypto() const { return crypto_; }
  const SecretMap& secretMap() const { return secretMap_; }

  // Reads the secret store and leaves `loading` for signedOut, createVault, unlock or ready. A stored vault
  // key reaches ready without any network call.
  QCoro::Task<> init();
  void set(NotesStatus status);

  // Items. Store failures reach the caller; a failed operation has notified nobody.
  //
  // Lists of notes come as NoteSummary (core/store/note_summary.h): title, folder, pinned, tags, times,
  // trash mark and the preview line, without the document. To open, change, trash, restore or delete the note
  // of a row, read the full record with note(summary.id) and hand it to the operation.

  // The full note with its document, trashed or not; none when it does not exist (any more).
  std::optional<Note> note(const QString& id);
  // The same note without its document (nothing large is decoded); none when it does not exist (any more).
  std::optional<NoteSummary> noteSummary(const QString& id);
  // The note list: by default the untrashed notes at top level; `all` every untrashed note; `folderId` the
  // notes of that folder (not of its subfolders); `trash` every trashed note. Pinned notes first, then the
  // most recently updated first. Read from the store once per change of the items (`all` is then shared, not
  // copied), so asking on every rebuild costs nothing until something changes.
  QList<NoteSummary> notes(const NoteQuery& query = {});
  // Changes exactly when notes() and tags() may list something else; a screen that showed them at this version
  // need not read them again.
  quint64 notesVersion() { return summaries_->version(); }
  void saveNote(Note note);
  // Saves `note` with the document given as its compact JSON text and that document's plain text (see
  // LocalStore::saveNote); `note.doc` is not read.
  void saveNote(Note note, std::string_view documentText, const QString& plainText);
  // The new note carries `tags` (normalised) from the start: one change, not two.
  Note createNote(std::optional<QString> folderId = std::nullopt, const QStringList& tags = {});
  void trashNote(Note note);
  void restoreNote(Note note);
  void deleteNoteForever(const Note& note);
  // The version's title and document become the note's, as a new edit; what the note said until then is kept as a
  // version first, so the restore can itself be undone. Does nothing when the version or its note is gone.
  void restoreNoteVersion(const QString& versionId);

  // The task list: open before done; earlier due date first, dated before undated; high priority first;
  // the most recently updated first.
  QList<Task> tasks(const TaskQuery& query = {});
  // Open tasks due today or overdue, in the order of tasks().
  QList<Task> todayTasks();
  Task createTask(const QString& title, std::optional<QDate> due = std::nullopt);
  void saveTask(Task task);
  void toggleTask(Task task);
  void trashTask(Task task);
  void restoreTask(Task task);
  void deleteTaskForever(const Task& task);

  QList<Folder> folders();
  // Notes and folders brought in from elsewhere, written together (folders first) with their times as given, with
  // one notification: every item is stored, or none is when the store fails.
  void saveImported(const std::vector<Folder>& folders, const std::vector<Note>& notes);
  Folder createFolder(const QString& name, std::optional<QString> parentId = std::nullopt);
  void saveFolder(const Folder& folder);
  // Subfolders and notes (trashed ones too) move up to the folder's parent; the folder becomes a deletion.
  void deleteFolder(const Folder& folder);

  // Every tag of an untrashed note, with its note count, sorted by name without regard to letter case.
  QList<TagCount> tags();
  // Every note (trashed ones too) that carries `from` gets `to` in its place; one change per note, in one store
  // transaction, with one notification. A note's time of editing stays: the lists keep their order. Nothing happens
  // when `to` is empty after normalising. Renaming onto a tag in use merges the two. Returns what each note had
  // before and after.
  TagChange renameTag(const QString& from, const QString& to);
  // Takes `tag` off every note that carries it, the same way.
  TagChange deleteTag(const QString& tag);
  // Puts back the tags each note of `change` had before it, the same way (one change per note, one notification,
  // the time of editing kept). Only the tags go back: a note edited since keeps its edit, tags given or taken
  // since included; a note deleted since is skipped. Returns the number of notes changed.
  int undoTagChange(const TagChange& change);

  // Untrashed notes whose title or text has words starting with every word of the query, best match first
  // (at most 200). A query without letters or digits finds nothing.
  QList<NoteSummary> search(const QString& query);
  // The same, found on another thread: the last results found stay until those of this query arrive
  // (searchFinished()). The query runs again after every change of data while it is the current one.
  void findNotes(const QString& query);
  // A search of its own for the note picker, owned by `owner`: the ids of the notes it lists, found on another
  // thread (SearchRunner::Kind::notePicker).
  SearchRunner* notePickerSearch(QObject* owner);
  const QString& foundQuery() const { return foundQuery_; }
  // With the matched words of each title and best fragment marked.
  const QList<NoteSummary>& foundNotes() const { return foundNotes_; }
  // The tasks the same query found (open ones first), with their matched words marked.
  const QList<TaskHit>& foundTasks() const { return foundTasks_; }
  // When the query as typed found (almost) nothing: the one with its misspelt words corrected whose results these
  // are ("" otherwise).
  const QString& correctedQuery() const { return correctedQuery_; }
  // Every untrashed note's title, folder, pin and update time in list order, read on another thread over a
  // connection of its own: for an index of the whole vault (the command palette) that must not hold up the screen
  // however many notes there are. Store failures reach the caller.
  QCoro::Task<QList<NoteTitle>> noteTitles();
  void emptyTrash();
  // Items trashed more than 30 days ago become deletions; notifies nobody.
  void purgeTrash();

  std::optional<BlobInfo> attachmentInfo(const QString& blobId);
  QCoro::Task<BlobInfo> addAttachment(QString filePath, QString name);
  QCoro::Task<QString> attachmentFile(QString blobId);

  // Account and vault.
  QCoro::Task<> signIn();
  QCoro::Task<> createVault(QString password);
  // CryptoFailure "authentication failed" for a wrong password.
  QCoro::Task<> unlockWithPassword(QString password);
  QCoro::Task<> changePassword(QString password);
  QCoro::Task<> signOut();
  // The name this device registers under: the computer name, else the host name.
  static QString deviceName();

  // Key handover. The requester polls a HandoverWait; the approver answers the requests in `handovers`.
  QCoro::Task<std::unique_ptr<HandoverWait>> requestHandover();
  QCoro::Task<> refreshHandovers();
  // The approver's turn: sends its public key and `approverNonce` for the request; the key it sent.
  QCoro::Task<QString> answerHandover(HandoverPending request, QByteArray approverNonce);
  // Only once both devices show the same code: the vault key wrapped for the request's public key.
  QCoro::Task<> approveHandover(HandoverPending request);
  QCoro::Task<> denyHandover(HandoverPending request);
  // The end of a handover on the requester: the received key opens the vault while the device waits in unlock.
  void completeHandover(const VaultCrypto& vault);

  // Stops listening to the sync engine, disposes it and drops this object's listeners.
  void dispose();

  // Run by every wipe, after the store and the attachment copies, for what the device keeps of the account outside
  // the session (scheduled reminders name the tasks). Its failure is recorded and does not stop the wipe.
  void setOnWipe(std::function<QCoro::Task<>()> onWipe) { onWipe_ = std::move(onWipe); }

  // Where plaintext copies of attachments are written for other programs to open (see AppPaths::openCopiesDir).
  // Whatever is in it goes at every start and with every wipe; empty means the device opens no attachments.
  void setOpenCopiesDir(QString dir) { openCopiesDir_ = std::move(dir); }
  const QString& openCopiesDir() const { return openCopiesDir_; }

signals:
  void changed();
  // A note made here by the user (not one that arrived by sync), after `changed()`.
  void noteCreated(const QString& id);
  // New results of findNotes(): foundQuery() and foundNotes() changed.
  void searchFinished();

private:
  void dataChanged();
  // Runs `write`, which stores the note `id` and nothing else, then notifies.
  void noteWritten(const QString& id, const std::function<void()>& write);
  // Writes every note (trashed ones too) whose tags `change` alters, as one unit; notifies once when any changed.
  std::vector<TagChange::NoteTags> changeTags(const std::function<QStringList(const QStringList&)>& change);
  void onSync();
  void searchAgain();
  // The last query and what it found leave memory with the account's data.
  void forgetFound();
  void showFound(const QString& query, const SearchResult& found);
  QCoro::Task<> checkVault();
  void ready(const VaultCrypto& vault);
  QCoro::Task<> wipe();
  // The account's plaintext on this device: the store's items and the attachment copies, then the wipe hook.
  // Throws when the store or the copies cannot be erased.
  QCoro::Task<> eraseAccountData();
  QCoro::Task<> signedOutRemotely();
  DeviceKeyPair ownKeyPair() const;
  void forgetHandover(const QString& requestId);

  std::unique_ptr<NotesApi> api_;
  std::unique_ptr<LocalStore> store_;
  std::unique_ptr<VelmoIdLogin> login_;
  std::unique_ptr<SecretStore> secrets_;
  std::unique_ptr<SyncEngine> sync_;
  std::unique_ptr<NoteHistory> history_;
  std::unique_ptr<NoteSummaryCache> summaries_;
  struct CountedTags {
    quint64 version;
    QList<TagCount> counts;
  };
  std::optional<CountedTags> tags_;
  std::unique_ptr<SearchRunner> searchRunner_; // made by the first findNotes()
  QString searchQuery_;                        // the last one asked for
  QString foundQuery_;
  QList<NoteSummary> foundNotes_;
  QList<TaskHit> foundTasks_;
  QString correctedQuery_;
  QMetaObject::Connection syncListener_;
  QMetaObject::Connection events_;
  QTimer* checkpoint_;
  QString blobsDir_;
  QString openCopiesDir_;
  std::function<QCoro::Task<>()> onWipe_;

  NotesStatus status_ = NotesStatus::loading;
  std::optional<VaultCrypto> crypto_;
  SecretMap secretMap_ = SecretMap::object();
  std::optional<QString> name_;
  qint64 changeCount_ = 0;
  std::vector<HandoverPending> handovers_;
  bool endedRemotely_ = false;
  bool signingOut_ = false;
  bool wiping_ = false;
};

} // namespace velmo
