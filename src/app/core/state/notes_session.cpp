/*
 * Joins the local store, the sync engine, the note history, the summary cache and the searches
 * behind one object that the screens observe. A note edit first lets the history keep the stored
 * text, then writes to the store, has the cache replace the note's row and ends in dataChanged(),
 * which notifies, repeats the current search and schedules a sync. Changes reported by the engine
 * take the same way through onSync(), without scheduling. Edits that touch several items share one
 * transaction and notify once, after it is committed. init() opens the vault and starts the
 * engine; dispose() cuts the connections again.
 */
#include "core/state/notes_session.h"

#include "core/api/notes_api.h"
#include "core/auth/velmo_id_login.h"
#include "core/crypto/crypto_helpers.h"
#include "core/document/note_tags.h"
#include "core/state/note_history.h"
#include "core/state/search_runner.h"
#include "core/store/note_title_reader.h"
#include "core/sync/sync_engine.h"
#include "core/system/app_log.h"
#include "core/system/folder_removal.h"
#include "core/system/launch_detached.h"
#include "core/system/off_thread.h"

#include <QCollator>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace velmo {
namespace {

// Not owned: setInstance() stores the address of a session that lives elsewhere, and the
// destructor clears it.
NotesSession* gInstance = nullptr;

// A missing entry and one that is not a string look the same to the caller.
std::optional<QString> textEntry(const SecretMap& map, const char* key) {
  const auto it = map.find(key);
  if (it == map.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

} // namespace

NotesSession::NotesSession(std::unique_ptr<NotesApi> api, QString blobsDir, std::unique_ptr<VelmoIdLogin> login,
                           std::unique_ptr<SecretStore> secrets, std::unique_ptr<LocalStore> store, QObject* parent)
    : NotesSession(std::move(api), std::move(blobsDir), std::move(login), std::move(secrets), std::move(store),
                   SyncTimings{}, parent) {}

NotesSession::NotesSession(std::unique_ptr<NotesApi> api, QString blobsDir, std::unique_ptr<VelmoIdLogin> login,
                           std::unique_ptr<SecretStore> secrets, std::unique_ptr<LocalStore> store,
                           const SyncTimings& timings, QObject* parent)
    : QObject(parent), api_(std::move(api)), store_(std::move(store)), login_(std::move(login)),
      secrets_(std::move(secrets)), summaries_(std::make_unique<NoteSummaryCache>(*store_)),
      checkpoint_(new QTimer(this)), blobsDir_(blobsDir) {
  // Copying the store's log into the database costs a long note's save about as much again; it waits until
  // writes pause, so typing never waits for it.
  checkpoint_->setSingleShot(true);
  checkpoint_->setInterval(kCheckpointDelayMs);
  connect(checkpoint_, &QTimer::timeout, this, [this] {
    // Nothing may be thrown out of a slot into the event loop, so a failed checkpoint is only
    // logged.
    try {
      store_->checkpoint();
    } catch (const std::exception& e) {
      AppLog::error(QStringLiteral("store"), e);
    }
  });
  // The engine runs only while the vault is open; a run that finds it closed ends with this failure.
  auto vaultKey = [this]() -> VaultCrypto {
    if (!crypto_) throw std::logic_error("the vault is locked");
    return *crypto_;
  };
  // The engine is built while the vault is still closed, so it gets a function that looks up the
  // key when needed, not the key itself.
  sync_ = std::make_unique<SyncEngine>(*api_, std::move(blobsDir), *store_, std::move(vaultKey), timings);
  syncListener_ = connect(sync_.get(), &SyncEngine::changed, this, &NotesSession::onSync);
  history_ = std::make_unique<NoteHistory>(*store_, deviceName());
  // Has to run as a direct call while the signal is emitted: if it were queued, the history could
  // read the note after the change and keep the new text instead of the old.
  connect(sync_.get(), &SyncEngine::noteAboutToChange, history_.get(), &NoteHistory::beforeForeignChange);
  // Closing a note can take a version without saving the note, so dataChanged() does not run and
  // the sync must be asked for here.
  connect(history_.get(), &NoteHistory::versionTaken, this, [this] { sync_->schedule(); });
  events_ = connect(sync_.get(), &SyncEngine::events, this, [this](const QString& name) {
    if (name == QLatin1String("handover"))
      launchDetached(QStringLiteral("NotesSession::refreshHandovers"), refreshHandovers());
  });
  api_->setOnUnauthorized([this] {
    // Several requests can be refused at once; while a sign-out is under way or done, a further
    // refusal starts nothing.
    if (status_ != NotesStatus::signedOut && !signingOut_)
      launchDetached(QStringLiteral("NotesSession::signedOutRemotely"), signedOutRemotely());
  });
}

NotesSession::~NotesSession() {
  // A session that was never registered leaves the registered one in place.
  if (gInstance == this) gInstance = nullptr;
}

NotesSession& NotesSession::instance() {
  if (!gInstance) throw std::logic_error("the session has not been created yet");
  return *gInstance;
}

void NotesSession::setInstance(NotesSession& session) {
  if (gInstance) throw std::logic_error("the session is already set");
  gInstance = &session;
}

// Ends in one of three ways: without a token the session is signed out; with a token but no stored
// vault key checkVault() decides; with both the vault opens and syncing starts.
QCoro::Task<> NotesSession::init() {
  // Copies handed to other programs by an earlier run that ended without a wipe.
  if (!openCopiesDir_.isEmpty()) {
    // Copies that cannot be removed are logged and do not keep the session from starting.
    try {
      removeFolderTree(openCopiesDir_);
    } catch (const std::exception& e) {
      AppLog::error(QStringLiteral("open copies"), e);
    }
  }
  secretMap_ = secrets_->read();
  api_->setToken(textEntry(secretMap_, "token"));
  name_ = textEntry(secretMap_, "name");
  if (!api_->token()) {
    set(NotesStatus::signedOut);
    co_return;
  }
  const std::optional<QString> vaultKey = textEntry(secretMap_, "vaultKey");
  if (!vaultKey) {
    co_await checkVault();
    co_return;
  }
  // The order matters. The engine's key function throws until crypto_ is set, so this precedes
  // start(). The old trash goes before the status is announced, because purgeTrash() itself does
  // not emit changed().
  crypto_ = VaultCrypto::fromBytes(unb64(*vaultKey));
  purgeTrash();
  set(NotesStatus::ready);
  sync_->start();
  launchDetached(QStringLiteral("NotesSession::refreshHandovers"), refreshHandovers());
}

void NotesSession::set(NotesStatus status) {
  status_ = status;
  emit changed();
}

// To be called after the write is committed, since listeners read the data at once.
void NotesSession::dataChanged() {
  ++changeCount_;
  // start() on a running timer begins the delay anew, so during steady typing the checkpoint keeps
  // moving back until the writes pause.
  checkpoint_->start();
  emit changed();
  searchAgain();
  sync_->schedule();
}

// Like dataChanged(), but without schedule(): the engine reported this itself, and asking for a
// sync on each report would keep it running in circles.
void NotesSession::onSync() {
  ++changeCount_;
  checkpoint_->start();
  emit changed();
  searchAgain();
}

std::optional<Note> NotesSession::note(const QString& id) {
  return store_->note(id);
}

std::optional<NoteSummary> NotesSession::noteSummary(const QString& id) {
  return store_->noteSummary(id);
}

// When several fields are set, trash counts before tag, tag before `all`, and `all` before the
// folder. Trash together with a tag lists nothing. With none of them set, an empty folderId
// matches the notes that are in no folder.
QList<NoteSummary> NotesSession::notes(const NoteQuery& query) {
  if (query.all && !query.trash && !query.tag) return summaries_->live();
  if (query.trash && query.tag) return {};
  // The cache keeps list order; filtering keeps it.
  QList<NoteSummary> listed;
  for (const NoteSummary& note : query.trash ? summaries_->all() : summaries_->live()) {
    const bool wanted = query.trash ? note.trashedAt.has_value()
                        : query.tag ? note_tags::contains(note.tags, *query.tag)
                        : query.all ? true
                                    : note.folderId == query.folderId;
    if (wanted) listed.append(note);
  }
  return listed;
}

// Counts the tags of untrashed notes and keeps the result until the items version moves. Spellings
// with the same key count as one tag, shown in the spelling met first in list order.
QList<TagCount> NotesSession::tags() {
  // Asking for the version also refreshes the cache, so the rows read below belong to this number.
  const quint64 version = summaries_->version();
  if (tags_ && tags_->version == version) return tags_->counts;
  QList<TagCount> counted;
  QHash<QString, qsizetype> at; // tag key → index in `counted`
  for (const NoteSummary& note : summaries_->live()) {
    for (const QString& tag : note.tags) {
      const QString key = note_tags::key(tag);
      const auto found = at.constFind(key);
      if (found == at.cend()) {
        at.insert(key, counted.size());
        counted.append({tag, 1});
      } else {
        ++counted[*found].notes;
      }
    }
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // Stable, so names that compare equal keep the order in which they were met.
  std::stable_sort(counted.begin(), counted.end(),
                   [&](const TagCount& a, const TagCount& b) { return collator.compare(a.name, b.name) < 0; });
  tags_ = CountedTags{version, counted};
  return counted;
}

TagChange NotesSession::renameTag(const QString& from, const QString& to) {
  const QString name = note_tags::normalized(to);
  // A name that is empty after normalizing changes no note; the empty renamedTo lets the caller
  // tell this from a rename that found nothing.
  if (name.isEmpty()) return {.tag = from, .renamedTo = name};
  return {.tag = from, .renamedTo = name, .notes = changeTags([&](const QStringList& tags) {
                                            return note_tags::renamed(tags, from, name);
                                          })};
}

TagChange NotesSession::deleteTag(const QString& tag) {
  return {.tag = tag, .notes = changeTags([&](const QStringList& tags) { return note_tags::without(tags, tag); })};
}

// Applies `change` to the tags of each note, trashed ones included, so that a restored note does
// not bring the old tag back. Only notes whose tags differ afterwards are written and returned,
// with both lists, which is what undoTagChange() needs. The store is written directly: no new
// updatedAt is set and no version is taken.
std::vector<TagChange::NoteTags>
NotesSession::changeTags(const std::function<QStringList(const QStringList&)>& change) {
  std::vector<TagChange::NoteTags> changed;
  {
    // One unit: a failure halfway leaves every note as it was, not the tag half renamed.
    auto transaction = store_->transaction();
    const QList<NoteSummary> every = summaries_->all(); // shared, not copied: the writes below leave it alone
    for (const NoteSummary& listed : every) {
      const QStringList tags = change(listed.tags);
      if (tags == listed.tags) continue;
      std::optional<Note> note = store_->note(listed.id);
      if (!note) continue;
      changed.push_back({.noteId = note->id, .before = note->tags, .after = tags});
      note->tags = tags;
      store_->saveNote(*note);
    }
    transaction.commit();
  }
  if (!changed.empty()) dataChanged();
  return changed;
}

// Returns how many notes were really changed; deleted notes and those that already have the wanted
// tags are not counted. A note that went from {a} to {b} and still has {b} gets {a} back.
int NotesSession::undoTagChange(const TagChange& change) {
  int restored = 0;
  {
    auto transaction = store_->transaction();
    for (const TagChange::NoteTags& entry : change.notes) {
      std::optional<Note> note = store_->note(entry.noteId);
      if (!note) continue;
      // Untouched since: exactly as before, order included. Otherwise the undo is one more edit of the tags, merged
      // with what was given or taken since.
      const QStringList tags =
          note->tags == entry.after ? entry.before : note_tags::merged(entry.after, entry.before, note->tags);
      if (tags == note->tags) continue;
      note->tags = tags;
      store_->saveNote(*note);
      ++restored;
    }
    transaction.commit();
  }
  if (restored > 0) dataChanged();
  return restored;
}

// `write` must save this one note and nothing else. The cache reads only that row and then takes
// over the store's new version, so another item changed inside would stay outdated in the lists.
void NotesSession::noteWritten(const QString& id, const std::function<void()>& write) {
  const quint64 before = store_->itemsVersion();
  write();
  summaries_->noteWritten(id, before);
  dataChanged();
}

void NotesSession::saveNote(Note note) {
  // Must come before the write: the history reads the text from the store, and afterwards the old
  // one is gone.
  history_->beforeSave(note.id);
  note.updatedAt = Timestamp::now();
  noteWritten(note.id, [&] { store_->saveNote(note); });
}

void NotesSession::saveNote(Note note, std::string_view documentText, const QString& plainText) {
  history_->beforeSave(note.id);
  note.updatedAt = Timestamp::now();
  noteWritten(note.id, [&] { store_->saveNote(note, documentText, plainText); });
}

// No history call here, as a new note has no earlier text. noteCreated comes after dataChanged(),
// so its listeners already find the note in the lists.
Note NotesSession::createNote(std::optional<QString> folderId, const QStringList& tags) {
  Note note = Note::create(std::move(folderId));
  for (const QString& tag : tags)
    note.tags = note_tags::with(std::move(note.tags), tag);
  noteWritten(note.id, [&] { store_->saveNote(note); });
  emit noteCreated(note.id);
  return note;
}

void NotesSession::trashNote(Note note) {
  // Asks for a version at once, without waiting for the ten-minute stretch. saveNote() asks the
  // history again, but finds this attempt only a moment old and takes no second version.
  history_->beforeTrash(note.id);
  note.trashedAt = Timestamp::now();
  saveNote(std::move(note));
}

void NotesSession::restoreNote(Note note) {
  note.trashedAt.reset();
  saveNote(std::move(note));
}

void NotesSession::deleteNoteForever(const Note& note) {
  store_->deleteForever(note.id, ItemKind::note);
  dataChanged();
}

// Brings back title and document only; folder, tags and creation date stay as they are now. An
// unknown version or a note that no longer exists changes nothing.
void NotesSession::restoreNoteVersion(const QString& versionId) {
  const std::optional<NoteVersion> version = history_->version(versionId);
  if (!version) return;
  std::optional<Note> note = store_->note(version->noteId);
  if (!note) return;
  // Keeps the text about to be replaced, so the restore can itself be taken back.
  history_->beforeRestore(note->id);
  note->title = version->title;
  note->doc = version->doc;
  saveNote(std::move(*note));
}

// Lists either the trashed tasks or the others, never both; without includeDone the finished ones
// are dropped as well.
QList<Task> NotesSession::tasks(const TaskQuery& query) {
  QList<Task> listed = store_->tasks();
  // The store gives them in list order; filtering keeps it.
  listed.removeIf(
      [&](const Task& task) { return task.trashedAt.has_value() != query.trash || (!query.includeDone && task.done); });
  return listed;
}

QList<Task> NotesSession::todayTasks() {
  // Taken once, so that all tasks are measured against the same moment even around midnight.
  const Timestamp now = Timestamp::now();
  QList<Task> today;
  for (Task& task : tasks({.includeDone = false})) {
    if (task.dueBy(now)) today.append(std::move(task));
  }
  return today;
}

Task NotesSession::createTask(const QString& title, std::optional<QDate> due) {
  Task task;
  task.id = newId();
  task.title = title;
  task.due = due;
  task.createdAt = task.updatedAt = Timestamp::now();
  store_->saveTask(task);
  dataChanged();
  return task;
}

void NotesSession::saveTask(Task task) {
  task.updatedAt = Timestamp::now();
  store_->saveTask(task);
  dataChanged();
}

void NotesSession::toggleTask(Task task) {
  task.done = !task.done;
  // Set and cleared along with `done`, so a reopened task does not keep its old completion time.
  task.doneAt = task.done ? std::optional(Timestamp::now()) : std::nullopt;
  saveTask(std::move(task));
}

void NotesSession::trashTask(Task task) {
  task.trashedAt = Timestamp::now();
  saveTask(std::move(task));
}

void NotesSession::restoreTask(Task task) {
  task.trashedAt.reset();
  saveTask(std::move(task));
}

void NotesSession::deleteTaskForever(const Task& task) {
  store_->deleteForever(task.id, ItemKind::task);
  dataChanged();
}

QList<Folder> NotesSession::folders() {
  return store_->folders();
}

// Saves a batch whole or not at all and notifies once for it. It goes past saveNote() on purpose
// of the dates: that would replace each note's updatedAt with the current time.
void NotesSession::saveImported(const std::vector<Folder>& folders, const std::vector<Note>& notes) {
  {
    LocalStore::Transaction transaction = store_->transaction();
    for (const Folder& folder : folders)
      store_->saveFolder(folder);
    for (const Note& note : notes)
      store_->saveNote(note);
    transaction.commit();
  }
  dataChanged();
}

Folder NotesSession::createFolder(const QString& name, std::optional<QString> parentId) {
  Folder folder;
  folder.id = newId();
  folder.name = name;
  folder.parentId = std::move(parentId);
  // Placed after the existing folders: with three of them the new one gets order 3.
  folder.order = store_->folders().size();
  store_->saveFolder(folder);
  dataChanged();
  return folder;
}

void NotesSession::saveFolder(const Folder& folder) {
  store_->saveFolder(folder);
  dataChanged();
}

// Moves the contents one level up before the folder goes: with B inside A and C inside B, deleting
// B puts C and the notes of B into A. Without a parent they end up at the top level. Trashed notes
// move too, so restoring one later does not point to a deleted folder.
void NotesSession::deleteFolder(const Folder& folder) {
  {
    // One unit: a failure halfway must not leave children pointing at a deleted folder.
    auto transaction = store_->transaction();
    for (Folder child : store_->folders()) {
      if (child.parentId != folder.id) continue;
      child.parentId = folder.parentId;
      store_->saveFolder(child);
    }
    const QList<NoteSummary> every = summaries_->all(); // shared, not copied: the writes below leave it alone
    for (const NoteSummary& listed : every) {
      if (listed.folderId != folder.id) continue;
      std::optional<Note> note = store_->note(listed.id);
      if (!note) continue;
      note->folderId = folder.parentId;
      store_->saveNote(*note);
    }
    store_->deleteForever(folder.id, ItemKind::folder);
    transaction.commit();
  }
  dataChanged();
}

// Searches on the calling thread and keeps the order the store returns; ids whose note is trashed
// or gone are dropped.
QList<NoteSummary> NotesSession::search(const QString& query) {
  QList<NoteSummary> found;
  for (const QString& id : store_->searchNoteIds(query)) {
    std::optional<NoteSummary> note = store_->noteSummary(id);
    if (note && !note->trashedAt) found.append(std::move(*note));
  }
  return found;
}

void NotesSession::findNotes(const QString& query) {
  // Repeating the same text does nothing. The runner is tested too, because searchQuery_ starts
  // out empty and a first empty query would otherwise be taken for a repeat.
  if (searchRunner_ && query == searchQuery_) return;
  searchQuery_ = query;
  if (!searchRunner_) {
    searchRunner_ = std::make_unique<SearchRunner>(store_->filePath());
    connect(searchRunner_.get(), &SearchRunner::finished, this, &NotesSession::showFound);
  }
  searchRunner_->start(query);
}

QCoro::Task<QList<NoteTitle>> NotesSession::noteTitles() {
  // The job captures only the path and opens its own reader on it, so the worker does not touch
  // the session or its store.
  QCoro::Task<QList<NoteTitle>> reading = runOffThread(
      *QThreadPool::globalInstance(), [path = store_->filePath()] { return NoteTitleReader(path).read(); });
  co_return co_await reading;
}

SearchRunner* NotesSession::notePickerSearch(QObject* owner) {
  return new SearchRunner(store_->filePath(), SearchRunner::Kind::notePicker, owner);
}

// Clearing searchQuery_ also keeps searchAgain() from filling the results again at the next
// change, and lets findNotes() accept the same text anew.
void NotesSession::forgetFound() {
  searchQuery_.clear();
  foundQuery_.clear();
  foundNotes_.clear();
  foundTasks_.clear();
  correctedQuery_.clear();
}

void NotesSession::searchAgain() {
  if (searchRunner_ && !searchQuery_.trimmed().isEmpty()) searchRunner_->start(searchQuery_);
}

// Builds the list aside and then replaces query, notes, tasks and correction together before
// signalling, so a listener does not see notes that belong to another query.
void NotesSession::showFound(const QString& query, const SearchResult& result) {
  QList<NoteSummary> found;
  found.reserve(result.notes.size());
  for (const NoteHit& hit : result.notes) {
    // The search read the list row with the match; only a note without one is read here.
    std::optional<NoteSummary> note = hit.summary ? hit.summary : store_->noteSummary(hit.id);
    if (!note || note->trashedAt) continue;
    // The index and the list row are written together, so the marks fit the title the summary holds.
    if (hit.title == note->title) note->titleMarks = hit.titleMarks;
    // Without a fragment the note keeps its ordinary preview.
    if (!hit.fragment.isEmpty()) {
      note->preview = hit.fragment;
      note->previewMarks = hit.fragmentMarks;
    }
    found.append(std::move(*note));
  }
  foundQuery_ = query;
  foundNotes_ = std::move(found);
  foundTasks_ = result.tasks;
  correctedQuery_ = result.correctedQuery;
  emit searchFinished();
}

void NotesSession::emptyTrash() {
  {
    auto transaction = store_->transaction();
    for (const NoteSummary& note : store_->noteSummaries()) {
      if (note.trashedAt) store_->deleteForever(note.id, ItemKind::note);
    }
    for (const Task& task : store_->tasks()) {
      if (task.trashedAt) store_->deleteForever(task.id, ItemKind::task);
    }
    transaction.commit();
  }
  dataChanged();
}

void NotesSession::purgeTrash() {
  // The cast makes the product 64-bit; ten days, for instance, would be 864,000 seconds. An item
  // trashed exactly at the cutoff stays, as the comparisons below are strict.
  const Timestamp cutoff = Timestamp::now().addSecs(-qint64(kTrashDays) * 24 * 60 * 60);
  bool purged = false;
  auto transaction = store_->transaction();
  for (const NoteSummary& note : store_->noteSummaries()) {
    if (note.trashedAt && *note.trashedAt < cutoff) {
      store_->deleteForever(note.id, ItemKind::note);
      purged = true;
    }
  }
  for (const Task& task : store_->tasks()) {
    if (task.trashedAt && *task.trashedAt < cutoff) {
      store_->deleteForever(task.id, ItemKind::task);
      purged = true;
    }
  }
  transaction.commit();
  // The deletions have to reach the server; when nothing was purged no sync is asked for.
  if (purged) sync_->schedule();
}

std::optional<BlobInfo> NotesSession::attachmentInfo(const QString& blobId) {
  return store_->blob(blobId);
}

QCoro::Task<BlobInfo> NotesSession::addAttachment(QString filePath, QString name) {
  co_return co_await sync_->addBlob(std::move(filePath), std::move(name));
}

QCoro::Task<QString> NotesSession::attachmentFile(QString blobId) {
  co_return co_await sync_->blobFile(std::move(blobId));
}

// The listeners are cut off before the engine is disposed, so nothing it emits while stopping
// comes back into the session. Stopping the timer drops a checkpoint that was still waiting.
void NotesSession::dispose() {
  disconnect(events_);
  disconnect(syncListener_);
  sync_->dispose();
  disconnect(this, &NotesSession::changed, nullptr, nullptr);
  checkpoint_->stop();
}

} // namespace velmo
