// A randomised soak of two devices of one account against a model of what the account should hold: notes, tasks
// and folders are created, edited, moved, trashed, restored and deleted on either device, attachments are added,
// the password is changed, and one device signs the other out remotely (which then signs in and unlocks again).
// After every step both devices sync and must hold exactly what the model holds; attachments must come down with
// their bytes. VELMO_SOAK_STEPS sets the number of steps (60 by default), VELMO_SEED the seed (printed on failure).

#include "core/api/notes_api.h"
#include "core/store/local_store.h"
#include "core/sync/sync_engine.h"
#include "integration/session/session_fixture.h"

#include <QFile>
#include <map>
#include <random>

namespace velmo::test {
namespace {

// What the account should hold, item by item, in a form that is easy to compare and to print.
struct Model {
  // Trashing is kept as a plain flag because the model can't predict the time a device will stamp
  // in trashedAt.
  struct NoteState {
    QString title;
    std::optional<QString> folderId;
    bool trashed = false;
  };
  struct TaskState {
    QString title;
    bool done = false;
    bool trashed = false;
  };
  struct FolderState {
    QString name;
    std::optional<QString> parentId;
  };
  // The maps are ordered by id, so describe() prints in the same order for a model and for a
  // device, whatever order the store lists its items in.
  std::map<QString, NoteState> notes;
  std::map<QString, TaskState> tasks;
  std::map<QString, FolderState> folders;
  // Attachment bytes by blob id. Neither this map nor the password is read from a device or
  // printed by describe(), so the comparison after a step does not cover them; change() checks the
  // bytes when it opens an attachment.
  std::map<QString, QByteArray> blobs;
  QString password = QStringLiteral("first correct horse battery");

  // The same form, read from a device.
  static Model of(LocalStore& store) {
    Model m;
    for (const Note& n : store.notes())
      m.notes[n.id] = {n.title, n.folderId, n.trashedAt.has_value()};
    for (const Task& t : store.tasks())
      m.tasks[t.id] = {t.title, t.done, t.trashedAt.has_value()};
    for (const Folder& f : store.folders())
      m.folders[f.id] = {f.name, f.parentId};
    return m;
  }

  // One line per item, ids and folder ids cut to eight characters and "-" for no folder. Two
  // models count as equal when these texts match, so a field left out here would go unchecked.
  QString describe() const {
    QStringList lines;
    for (const auto& [id, n] : notes)
      lines << QStringLiteral("note %1 \"%2\" in %3%4")
                   .arg(id.left(8), n.title, n.folderId.value_or(QStringLiteral("-")).left(8),
                        n.trashed ? QStringLiteral(" trashed") : QString());
    for (const auto& [id, t] : tasks)
      lines << QStringLiteral("task %1 \"%2\"%3%4")
                   .arg(id.left(8), t.title, t.done ? QStringLiteral(" done") : QString(),
                        t.trashed ? QStringLiteral(" trashed") : QString());
    for (const auto& [id, f] : folders)
      lines << QStringLiteral("folder %1 \"%2\" in %3").arg(id.left(8), f.name, f.parentId.value_or("-").left(8));
    return lines.join(QLatin1Char('\n'));
  }
};

class SyncSoakTest : public SessionTest {
protected:
  // Source of the random choices made through pick(). Adding, removing or reordering a draw
  // changes what a given seed does from there on.
  std::mt19937 random_;
  Model model_;
  // Shared by titles, folder names, file names and passwords, so no text from token() repeats
  // within a run: "note 1" may be followed by "task 2". A stale title therefore can't pass for the
  // current one.
  int tokens_ = 0;
  QTemporaryDir files_;

  // Uniform over 0 to below - 1. `below` must be at least 1, since the distribution needs a range
  // that isn't empty.
  int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }
  QString token(const char* what) { return QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(++tokens_); }
  template <typename Map> std::optional<QString> anyOf(const Map& map) {
    // An empty map has to leave here: pick(0) would ask for a number between 0 and -1.
    if (map.empty()) return std::nullopt;
    auto it = map.begin();
    std::advance(it, pick(int(map.size())));
    return it->first;
  }
  // No folder one time in three, and also whenever the model has no folders yet.
  std::optional<QString> anyFolderOrNone() { return pick(3) == 0 ? std::nullopt : anyOf(model_.folders); }

  // A new note, task or folder on `d`, recorded in the model.
  void createSomething(SessionDevice& d) {
    NotesSession& s = d.session();
    switch (pick(3)) {
    case 0: {
      Note note = s.createNote(anyFolderOrNone());
      note.title = token("note");
      s.saveNote(note);
      model_.notes[note.id] = {note.title, note.folderId, false};
      break;
    }
    case 1: {
      const Task task = s.createTask(token("task"));
      model_.tasks[task.id] = {task.title, false, false};
      break;
    }
    default: {
      const Folder folder = s.createFolder(token("folder"), anyFolderOrNone());
      model_.folders[folder.id] = {folder.name, folder.parentId};
    }
    }
  }

  // One random change on `d`, recorded in the model. Returns what it did, for the failure message.
  QString change(SessionDevice& d, SessionDevice& other) {
    NotesSession& s = d.session();
    // The number of case labels sets how often a change comes up: new notes and note edits have
    // two of the sixteen values each, and opening an attachment takes the last three, 13 to 15.
    switch (pick(16)) {
    case 0:
    case 1: {
      Note note = s.createNote(anyFolderOrNone());
      note.title = token("note");
      s.saveNote(note);
      model_.notes[note.id] = {note.title, note.folderId, false};
      return QStringLiteral("new note");
    }
    case 2:
    case 3: {
      const auto id = anyOf(model_.notes);
      if (!id) return QStringLiteral("nothing");
      // Dereferenced without a check because the previous step ended with both devices holding
      // what the model holds, so an id from the model exists on `d`. Trashed notes can be picked
      // too.
      Note note = *s.note(*id);
      if (pick(2) == 0) {
        note.title = token("note");
      } else {
        note.folderId = anyFolderOrNone();
      }
      s.saveNote(note);
      // Just the title and folder are written back, so a trashed note that is edited or moved
      // stays trashed in the model.
      model_.notes[*id].title = note.title;
      model_.notes[*id].folderId = note.folderId;
      return QStringLiteral("edit or move note");
    }
    case 4: {
      const auto id = anyOf(model_.notes);
      if (!id) return QStringLiteral("nothing");
      Note note = *s.note(*id);
      if (note.trashedAt) {
        s.restoreNote(note);
      } else {
        s.trashNote(note);
      }
      // `note` is the copy read before the call, so its trashedAt still tells the old state and
      // the negation gives the new one.
      model_.notes[*id].trashed = !note.trashedAt;
      return QStringLiteral("trash or restore note");
    }
    case 5: {
      const auto id = anyOf(model_.notes);
      if (!id) return QStringLiteral("nothing");
      s.deleteNoteForever(*s.note(*id));
      model_.notes.erase(*id);
      return QStringLiteral("delete note");
    }
    case 6: {
      const Task task = s.createTask(token("task"));
      model_.tasks[task.id] = {task.title, false, false};
      return QStringLiteral("new task");
    }
    case 7: {
      const auto id = anyOf(model_.tasks);
      if (!id) return QStringLiteral("nothing");
      // The list is held in a local so that both iterators passed to find_if belong to the same
      // container. The task is there for the same reason as the note above: the devices matched
      // the model before this step.
      const QList<Task> tasks = s.store().tasks();
      Task task = *std::find_if(tasks.begin(), tasks.end(), [&](const Task& t) { return t.id == *id; });
      switch (pick(4)) {
      case 0:
        task.title = token("task");
        s.saveTask(task);
        model_.tasks[*id].title = task.title;
        break;
      case 1:
        s.toggleTask(task);
        // As with trashing, `task` holds the state from before the toggle, so the model takes the
        // opposite.
        model_.tasks[*id].done = !task.done;
        break;
      case 2:
        if (task.trashedAt) {
          s.restoreTask(task);
        } else {
          s.trashTask(task);
        }
        model_.tasks[*id].trashed = !task.trashedAt;
        break;
      default:
        s.deleteTaskForever(task);
        model_.tasks.erase(*id);
      }
      return QStringLiteral("change task");
    }
    case 8: {
      const Folder folder = s.createFolder(token("folder"), anyFolderOrNone());
      model_.folders[folder.id] = {folder.name, folder.parentId};
      return QStringLiteral("new folder");
    }
    case 9: {
      const auto id = anyOf(model_.folders);
      if (!id) return QStringLiteral("nothing");
      const QList<Folder> folders = s.folders();
      Folder folder = *std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.id == *id; });
      if (pick(2) == 0) {
        folder.name = token("folder");
        s.saveFolder(folder);
        model_.folders[*id].name = folder.name;
        return QStringLiteral("rename folder");
      }
      s.deleteFolder(folder);
      // Its subfolders and notes move up to its parent.
      for (auto& [childId, child] : model_.folders)
        if (child.parentId == *id) child.parentId = folder.parentId;
      // Notes move up one level as well: with folder B inside A, deleting B puts its notes in A,
      // and deleting a folder at the top leaves its notes with no folder. An item without a folder
      // never equals *id and is left alone.
      for (auto& [noteId, note] : model_.notes)
        if (note.folderId == *id) note.folderId = folder.parentId;
      model_.folders.erase(*id);
      return QStringLiteral("delete folder");
    }
    case 10: {
      const QString path = QDir(files_.path()).filePath(token("file").replace(u' ', u'-') + QStringLiteral(".bin"));
      // Between 1 and 40000 bytes, so the file is never empty. The bytes take any value, zero
      // included, which would show up handling that treats the contents as text.
      QByteArray bytes(1 + pick(40000), Qt::Uninitialized);
      for (char& c : bytes)
        c = char(pick(256));
      QFile file(path);
      file.open(QIODevice::WriteOnly);
      file.write(bytes);
      // Closing flushes the bytes to disk before addAttachment is given the path.
      file.close();
      const BlobInfo blob = awaitTask(s.addAttachment(path, QStringLiteral("file.bin")));
      model_.blobs[blob.id] = bytes;
      return QStringLiteral("attach a file");
    }
    case 11: {
      // The model must keep the current password, because a later remote sign-out unlocks the
      // other device with it.
      model_.password = token("a new correct horse battery password");
      awaitTask(s.changePassword(model_.password));
      return QStringLiteral("change password");
    }
    case 12: {
      // The other device is signed out from here; it notices at its next request, signs in and unlocks again.
      const QString otherId = QString::fromStdString(other->secretMap().at("deviceId").get<std::string>());
      awaitTask(s.api().removeDevice(otherId));
      // This request is what lets the other device learn that it was removed; its status is then
      // polled, and signing in waits until it reads signedOut. The model stays as it was, so after
      // the step the device must again hold the same items.
      awaitTask(other->sync().syncNow());
      EXPECT_TRUE(spinUntil([&] { return other->status() == NotesStatus::signedOut; }));
      EXPECT_TRUE(other->endedRemotely());
      other.signIn();
      awaitTask(other->unlockWithPassword(model_.password));
      EXPECT_EQ(other->status(), NotesStatus::ready);
      return QStringLiteral("remote sign-out");
    }
    default: {
      // The attachment may have been added on either device, in any earlier step, and under an
      // earlier password.
      const auto id = anyOf(model_.blobs);
      if (!id) return QStringLiteral("nothing");
      QFile file(awaitTask(other->attachmentFile(*id)));
      EXPECT_TRUE(file.open(QIODevice::ReadOnly));
      EXPECT_EQ(file.readAll(), model_.blobs[*id]) << "attachment " << id->toStdString();
      return QStringLiteral("open an attachment on the other device");
    }
    }
  }
};

TEST_F(SyncSoakTest, TwoDevicesFollowTheModelThroughRandomChanges) {
  bool ok = false;
  const int steps = qEnvironmentVariableIntValue("VELMO_SOAK_STEPS", &ok);
  // `ok` is overwritten here, so it tells whether VELMO_SEED held a number. Unset or unreadable,
  // it gives a random seed; an explicit 0 is kept as a seed.
  const uint seedValue = qEnvironmentVariable("VELMO_SEED").toUInt(&ok);
  const quint32 seed = ok ? seedValue : std::random_device()();
  SCOPED_TRACE(QStringLiteral("VELMO_SEED=%1").arg(seed).toStdString());
  random_.seed(seed);

  const QString user = freshUser();
  SessionDevice a(serviceUrl(), user);
  a.init();
  a.signIn();
  // The vault has to exist before the second device can unlock it with the same password.
  awaitTask(a->createVault(model_.password));
  SessionDevice b(serviceUrl(), user);
  b.init();
  b.signIn();
  awaitTask(b->unlockWithPassword(model_.password));
  SessionDevice* devices[] = {&a, &b};

  // An unset or unreadable VELMO_SOAK_STEPS reads as 0, which falls back to 60, as does a negative
  // number.
  for (int step = 0; step < (steps > 0 ? steps : 60); ++step) {
    const int actor = pick(2);
    SessionDevice& d = *devices[actor];
    SessionDevice& other = *devices[1 - actor];
    QString did;
    if (pick(5) == 0) {
      // Both devices change something before either syncs: new items on each side, whose revisions interleave.
      did = QStringLiteral("new items on both devices");
      createSomething(d);
      createSomething(other);
      awaitTask(d->sync().syncNow());
    } else {
      did = change(d, other);
    }
    // Set after the change because its text is the change's result. A failure inside change()
    // itself therefore shows the seed but not the step.
    SCOPED_TRACE(QStringLiteral("step %1 on %2: %3").arg(step).arg(actor ? "B" : "A", did).toStdString());
    // The first run sends what `d` changed, the second brings it to the other device and sends
    // that one's own changes, and the third brings those back to `d`. Without the third, `d` would
    // lack the item the other device made in a step where both create something.
    awaitTask(d->sync().syncNow());
    awaitTask(other->sync().syncNow());
    awaitTask(d->sync().syncNow());
    for (SessionDevice* device : devices) {
      // The message dereferences lastError(), which is fine because it is evaluated when the
      // assertion fails, and then there is an error.
      ASSERT_FALSE(device->session().sync().lastError().has_value())
          << device->session().sync().lastError()->toString().toStdString();
      const QString held = Model::of(device->session().store()).describe();
      ASSERT_EQ(held, model_.describe()) << (device == &a ? "device A" : "device B");
    }
    // A failed ASSERT in this body returns by itself; this also ends the run after a fatal failure
    // raised inside a called function. Failed EXPECTs let the steps go on.
    if (HasFatalFailure()) return;
  }
}

} // namespace
} // namespace velmo::test
