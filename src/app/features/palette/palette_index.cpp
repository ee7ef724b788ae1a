/*
 * Turns the session's notes, folders and tasks into one immutable vector of entries and replaces
 * that vector whole after a change. A change starts the timer, the timer calls refresh(), and
 * refresh() either launches rebuild() or asks the running one for another pass. entriesOf() works
 * from its arguments alone, which lets it run on the thread pool.
 */
#include "features/palette/palette_index.h"

#include "core/state/notes_session.h"
#include "core/system/app_log.h"
#include "core/system/launch_detached.h"
#include "core/system/off_thread.h"
#include "features/palette/fuzzy_match.h"

#include <QHash>
#include <QThreadPool>
#include <QTimer>

namespace velmo {

// The vector starts empty rather than null, so entries() can be dereferenced before the first
// read.
PaletteIndex::PaletteIndex(NotesSession& session, QObject* parent)
    : QObject(parent), session_(session), delay_(new QTimer(this)),
      entries_(std::make_shared<const std::vector<PaletteEntry>>()) {
  delay_->setSingleShot(true);
  delay_->setInterval(kRefreshDelayMs);
  connect(delay_, &QTimer::timeout, this, &PaletteIndex::refresh);
  // Each change restarts the single-shot timer, so a burst costs one read: changes at 0, 100 and
  // 200 ms lead to a refresh at about 450 ms.
  connect(&session_, &NotesSession::changed, delay_, qOverload<>(&QTimer::start));
  refresh();
}

PaletteIndex::~PaletteIndex() = default;

void PaletteIndex::refresh() {
  delay_->stop();
  // Only one rebuild runs at a time, or an older read could finish last and overwrite a newer one.
  // Several calls during a run collapse into one more pass.
  if (running_) {
    again_ = true;
    return;
  }
  launchDetached(QStringLiteral("palette.index"), rebuild());
}

QCoro::Task<> PaletteIndex::rebuild() {
  // The index may be destroyed while the coroutine is suspended, so alive is checked after each
  // wait, also in the catch, before a member is touched.
  const Liveness::Watch alive = liveness_.watch();
  running_ = true;
  do {
    // Cleared before the read, so that a change arriving during it sets the flag again and is not
    // lost.
    again_ = false;
    try {
      QCoro::Task<QList<NoteTitle>> reading = session_.noteTitles();
      QList<NoteTitle> notes = co_await reading;
      if (!alive) co_return;
      // Folders and tasks are few and read from list rows: the UI thread reads them at once.
      QCoro::Task<std::vector<PaletteEntry>> building = runOffThread(
          *QThreadPool::globalInstance(), [notes = std::move(notes), folders = session_.folders(),
                                           tasks = session_.tasks()] { return entriesOf(notes, folders, tasks); });
      std::vector<PaletteEntry> built = co_await building;
      if (!alive) co_return;
      // Only the pointer is replaced; whoever holds the previous vector keeps it unchanged.
      entries_ = std::make_shared<const std::vector<PaletteEntry>>(std::move(built));
      // Set before the signal, so that a slot of updated() already sees isReady() as true.
      ready_ = true;
      emit updated();
    } catch (const std::exception& error) {
      if (!alive) co_return;
      // The last entries stay; the next change tries again.
      AppLog::error(QStringLiteral("palette.index"), error);
    }
  } while (again_);
  running_ = false;
}

std::vector<PaletteEntry> PaletteIndex::entriesOf(const QList<NoteTitle>& notes, const QList<Folder>& folders,
                                                  const QList<Task>& tasks) {
  QHash<QString, QString> folderNames;
  for (const Folder& folder : folders)
    folderNames.insert(folder.id, folder.name);
  const auto folderName = [&folderNames](const std::optional<QString>& id) {
    // A folder id that is not in the list gives an empty name, the same as the top level.
    return id ? folderNames.value(*id) : QString();
  };
  std::vector<PaletteEntry> entries;
  entries.reserve(notes.size() + folders.size() + tasks.size());
  const auto entry = [](PaletteKind kind, const QString& id, const QString& title) {
    PaletteEntry e;
    e.kind = kind;
    e.id = id;
    e.title = title;
    e.key = FuzzyMatch::fold(title);
    return e;
  };
  for (const NoteTitle& note : notes) {
    PaletteEntry& e = entries.emplace_back(entry(PaletteKind::note, note.id, note.title));
    e.detail = folderName(note.folderId);
    e.pinned = note.pinned;
  }
  for (const Folder& folder : folders) {
    entries.emplace_back(entry(PaletteKind::folder, folder.id, folder.name)).detail = folderName(folder.parentId);
  }
  for (const Task& task : tasks) {
    PaletteEntry& e = entries.emplace_back(entry(PaletteKind::task, task.id, task.title));
    e.due = task.due;
    e.done = task.done;
  }
  return entries;
}

} // namespace velmo
