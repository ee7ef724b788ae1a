/*
 * Checks what a session does with notes, folders, tasks, tags, search, trash and attachments on
 * one device with no service behind it. Many tests seed rows of a chosen age straight into the
 * store, act through the session and compare titles in the expected order. Store rows show what
 * waits for the next sync: a changed item is dirty, and one deleted for good stays as a dirty row
 * without JSON. The number of notifications is checked through changeCount or a signal spy. The
 * purge tests differ in filling the store before init, because the purge is part of the start.
 */
#include "core/crypto/crypto_helpers.h"
#include "integration/session/session_fixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace velmo::test {
namespace {

constexpr qint64 kDay = 24 * 60 * 60;
const QUrl kNowhere(QStringLiteral("http://127.0.0.1:1"));

// A session on its own, with nothing answering: item operations need no service.
class ItemsTest : public testing::Test {
protected:
  static void SetUpTestSuite() { ensureQtApp(); }

  void SetUp() override {
    device = std::make_unique<SessionDevice>(kNowhere, QStringLiteral("items"));
    device->init();
  }

  NotesSession& session() { return device->session(); }
  LocalStore& store() { return session().store(); }

  // A note written straight to the store, so its timestamps stay as given.
  Note seedNote(const QString& title, std::optional<QString> folderId, bool pinned, qint64 updatedSecsAgo,
                std::optional<qint64> trashedSecsAgo = std::nullopt) {
    Note note = Note::create(std::move(folderId));
    note.title = title;
    note.pinned = pinned;
    // Ages are seconds before the fixture's `now`, so a larger number means an older note.
    note.updatedAt = now.addSecs(-updatedSecsAgo);
    // The trash time alone marks the note as trashed; the folder and the pin stay as given.
    if (trashedSecsAgo) note.trashedAt = now.addSecs(-*trashedSecsAgo);
    store().saveNote(note);
    return note;
  }

  Task seedTask(const QString& title, std::optional<QDate> due, TaskPriority priority, bool done, qint64 updatedSecsAgo,
                std::optional<qint64> trashedSecsAgo = std::nullopt) {
    Task task;
    task.id = newId();
    task.title = title;
    task.due = due;
    task.priority = priority;
    task.done = done;
    // `doneAt` stays unset even for a done task, so seeded tasks differ only in the fields passed
    // here.
    task.createdAt = task.updatedAt = now.addSecs(-updatedSecsAgo);
    if (trashedSecsAgo) task.trashedAt = now.addSecs(-*trashedSecsAgo);
    store().saveTask(task);
    return task;
  }

  // Keeps the order of the list, so comparing titles checks the sorting as well as the contents.
  static QStringList titles(const QList<NoteSummary>& notes) {
    QStringList out;
    for (const NoteSummary& n : notes)
      out.append(n.title);
    return out;
  }
  static QStringList titles(const QList<Task>& tasks) {
    QStringList out;
    for (const Task& t : tasks)
      out.append(t.title);
    return out;
  }

  // Read once per test, so the distance between two seeded rows is exactly the difference of their
  // ages, however long the seeding takes.
  const Timestamp now = Timestamp::now();
  std::unique_ptr<SessionDevice> device;
};

TEST_F(ItemsTest, NoteListsFilterAndSort) {
  const Folder folder = session().createFolder(QStringLiteral("F"));
  // The oldest of the live notes, yet expected first: a pin counts before recency.
  seedNote(QStringLiteral("pinned week ago"), std::nullopt, true, 7 * kDay);
  seedNote(QStringLiteral("minute ago"), std::nullopt, false, 60);
  seedNote(QStringLiteral("hour ago"), std::nullopt, false, 3600);
  seedNote(QStringLiteral("in folder"), folder.id, false, 10);
  seedNote(QStringLiteral("trashed top"), std::nullopt, false, 5, 5);
  seedNote(QStringLiteral("trashed in folder"), folder.id, true, 500, 500);

  struct Case {
    const char* name;
    NoteQuery query;
    QStringList expected;
  };
  // The empty query means notes outside folders, so "in folder" is missing there, while `all` puts
  // it right after the pinned note because it is 10 seconds old. In the trash the pinned note from
  // 500 seconds ago precedes the unpinned one from 5 seconds ago, and a folder in the query makes
  // no difference.
  const Case cases[] = {
      {"top_level", {}, {"pinned week ago", "minute ago", "hour ago"}},
      {"all", {.all = true}, {"pinned week ago", "in folder", "minute ago", "hour ago"}},
      {"folder", {.folderId = folder.id}, {"in folder"}},
      {"trash", {.trash = true}, {"trashed in folder", "trashed top"}},
      {"trash_ignores_folder", {.folderId = folder.id, .trash = true}, {"trashed in folder", "trashed top"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(titles(session().notes(c.query)), c.expected) << c.name;
}

// The lists are kept between changes; every way of writing a note must still show at once, in list order.
TEST_F(ItemsTest, NoteListsFollowEveryWriteWhoeverMakesIt) {
  // The reference for the comparison: it asks the store itself and splits the rows by trash time,
  // so it does not depend on the lists the session keeps.
  const auto storedLists = [&] {
    QList<NoteSummary> live;
    QList<NoteSummary> trashed;
    for (const NoteSummary& note : store().noteSummaries())
      (note.trashedAt ? trashed : live).append(note);
    return std::pair{titles(live), titles(trashed)};
  };
  // Reading both lists also leaves the session with fresh ones, so the step that follows has to
  // replace lists already in use.
  const auto expectInStep = [&](const char* step) {
    const auto [live, trashed] = storedLists();
    EXPECT_EQ(titles(session().notes({.all = true})), live) << step;
    EXPECT_EQ(titles(session().notes({.trash = true})), trashed) << step;
  };
  const Note old = seedNote(QStringLiteral("old"), std::nullopt, false, 3600);
  seedNote(QStringLiteral("pinned"), std::nullopt, true, 7200);
  expectInStep("first read");

  // The version is compared only for equality, so the test does not fix by how much a write moves
  // it.
  const quint64 before = session().notesVersion();
  session().toggleTask(session().createTask(QStringLiteral("a task")));
  EXPECT_NE(session().notesVersion(), before) << "a task is an item too: the trash lists tasks";
  const quint64 unchanged = session().notesVersion();
  (void)session().notes({.all = true});
  // Reading a list must not move the version, or a reader that refreshes when it changes would
  // never come to rest.
  EXPECT_EQ(session().notesVersion(), unchanged);

  // seedNote bypasses the session here, so the session has to notice the change in the store by
  // itself.
  seedNote(QStringLiteral("straight to the store"), std::nullopt, false, 60);
  expectInStep("a write behind the session's back");

  Note edited = *session().note(old.id);
  edited.title = QStringLiteral("old, edited");
  session().saveNote(edited);
  expectInStep("a save moves the note to the top of the unpinned ones");
  // Index 0 belongs to the pinned note. The save gave the edited note a new time, which puts it
  // ahead of the one dated 60 seconds ago.
  EXPECT_EQ(session().notes({.all = true}).at(1).title, QStringLiteral("old, edited"));

  session().trashNote(*session().note(old.id));
  expectInStep("trashed");
  session().restoreNote(*session().note(old.id));
  expectInStep("restored");

  {
    // Nothing commits this transaction, so the end of the block undoes the write. The list is read
    // while the row still exists, which gives the session a chance to keep a list that the
    // rollback makes wrong.
    auto transaction = store().transaction();
    seedNote(QStringLiteral("rolled back"), std::nullopt, false, 1);
    (void)session().notes({.all = true});
  }
  expectInStep("a write that was rolled back");
  EXPECT_FALSE(titles(session().notes({.all = true})).contains(QStringLiteral("rolled back")));

  const Note created = session().createNote();
  expectInStep("created");
  // Deleted straight from the live list, without passing through the trash.
  session().deleteNoteForever(created);
  expectInStep("deleted");
}

TEST_F(ItemsTest, TaskListsSortOpenByDueThenPriorityThenRecency) {
  const QDate today = QDate::currentDate();
  // High priority and the newest time do not help a done task: it still comes after the open ones.
  seedTask(QStringLiteral("done no due"), std::nullopt, TaskPriority::high, true, 1);
  seedTask(QStringLiteral("no due high"), std::nullopt, TaskPriority::high, false, 50);
  seedTask(QStringLiteral("no due normal new"), std::nullopt, TaskPriority::normal, false, 10);
  seedTask(QStringLiteral("tomorrow"), today.addDays(1), TaskPriority::normal, false, 5);
  seedTask(QStringLiteral("today normal"), today, TaskPriority::normal, false, 1);
  // 99 seconds older than "today normal" but listed before it, since priority is compared before
  // recency on the same due date.
  seedTask(QStringLiteral("today high"), today, TaskPriority::high, false, 100);
  // Among the done tasks this one comes first: it has a due date, though its priority is lower and
  // its time one second older than that of "done no due".
  seedTask(QStringLiteral("done yesterday"), today.addDays(-1), TaskPriority::normal, true, 2);
  seedTask(QStringLiteral("trashed"), today, TaskPriority::high, false, 1, 1);

  EXPECT_EQ(titles(session().tasks()), (QStringList{"today high", "today normal", "tomorrow", "no due high",
                                                    "no due normal new", "done yesterday", "done no due"}));
  // Leaves out the two done tasks and keeps the other five in the same order.
  EXPECT_EQ(titles(session().tasks({.includeDone = false})),
            (QStringList{"today high", "today normal", "tomorrow", "no due high", "no due normal new"}));
  EXPECT_EQ(titles(session().tasks({.trash = true})), QStringList{"trashed"});
}

TEST_F(ItemsTest, TodayHasOverdueAndTodaysOpenTasksOnly) {
  const QDate today = QDate::currentDate();
  seedTask(QStringLiteral("overdue"), today.addDays(-3), TaskPriority::normal, false, 1);
  seedTask(QStringLiteral("today"), today, TaskPriority::normal, false, 1);
  seedTask(QStringLiteral("tomorrow"), today.addDays(1), TaskPriority::normal, false, 1);
  seedTask(QStringLiteral("done"), today, TaskPriority::normal, true, 1);
  seedTask(QStringLiteral("trashed"), today, TaskPriority::normal, false, 1, 1);
  seedTask(QStringLiteral("undated"), std::nullopt, TaskPriority::normal, false, 1);
  // Each of the other four fails on one point: due later, already done, in the trash or without a
  // date. The remaining two come in order of due date.
  EXPECT_EQ(titles(session().todayTasks()), (QStringList{"overdue", "today"}));
}

TEST_F(ItemsTest, TaskOperationsStampAndNotify) {
  QSignalSpy changed(&session(), &NotesSession::changed);
  const Task created = session().createTask(QStringLiteral("  buy milk "), QDate(2030, 1, 2));
  // The title is stored exactly as typed, spaces included; tag names, by contrast, are trimmed.
  EXPECT_EQ(created.title, QStringLiteral("  buy milk "));
  EXPECT_EQ(created.priority, TaskPriority::normal);
  EXPECT_FALSE(created.done);
  EXPECT_EQ(created.createdAt, created.updatedAt);
  EXPECT_EQ(session().tasks().size(), 1);

  session().toggleTask(created);
  Task stored = session().tasks().front();
  EXPECT_TRUE(stored.done);
  EXPECT_TRUE(stored.doneAt.has_value());
  // Takes the stored task, because `created` still describes it as open.
  session().toggleTask(stored);
  stored = session().tasks().front();
  EXPECT_FALSE(stored.done);
  // Reopening must clear the time of completion along with the flag, so the two stay in agreement.
  EXPECT_FALSE(stored.doneAt.has_value());
  EXPECT_GT(stored.updatedAt, created.updatedAt);

  // One notification per operation: the creation and two toggles make three.
  EXPECT_EQ(changed.count(), 3);
  EXPECT_EQ(session().changeCount(), 3);
  // Three writes to the same task still leave a single dirty row, since changes are marked per
  // item.
  EXPECT_EQ(store().dirtyItems(10).size(), 1);
}

TEST_F(ItemsTest, NewFolderOrderCountsEveryFolder) {
  const Folder a = session().createFolder(QStringLiteral("a"));
  session().createFolder(QStringLiteral("b"), a.id);
  session().createFolder(QStringLiteral("c"), a.id);
  // Three folders exist already, so the new one gets 3, although "a" is its only sibling.
  EXPECT_EQ(session().createFolder(QStringLiteral("d")).order, 3);
  // The count runs on across levels: "e" gets 4, not the 2 that its siblings "b" and "c" would
  // give.
  EXPECT_EQ(session().createFolder(QStringLiteral("e"), a.id).order, 4);
}

TEST_F(ItemsTest, DeletingAFolderMovesItsChildrenAndNotesUpOneLevel) {
  const Folder grand = session().createFolder(QStringLiteral("grand"));
  const Folder doomed = session().createFolder(QStringLiteral("doomed"), grand.id);
  const Folder child = session().createFolder(QStringLiteral("child"), doomed.id);
  // The tree is now grand > doomed > child > grandchild, so removing `doomed` leaves a gap in the
  // middle of the chain.
  const Folder grandchild = session().createFolder(QStringLiteral("grandchild"), child.id);
  // The notes are days old, so an update time renewed by the move would stand out in the
  // comparison below.
  const Note live = seedNote(QStringLiteral("live"), doomed.id, false, 3 * kDay);
  const Note trashed = seedNote(QStringLiteral("trashed"), doomed.id, false, 4 * kDay, kDay);
  const Note elsewhere = seedNote(QStringLiteral("elsewhere"), grand.id, false, kDay);
  const qint64 before = session().changeCount();

  session().deleteFolder(doomed);

  // One notification, although a folder goes away and a folder and two notes are moved.
  EXPECT_EQ(session().changeCount(), before + 1);
  QStringList names;
  for (const Folder& f : session().folders()) {
    names.append(f.name);
    if (f.id == child.id) {
      EXPECT_EQ(f.parentId, grand.id);
    }
    // Only direct children move up; the grandchild keeps its parent and travels along with it.
    if (f.id == grandchild.id) {
      EXPECT_EQ(f.parentId, child.id);
    }
  }
  names.sort();
  EXPECT_EQ(names, (QStringList{"child", "grand", "grandchild"}));
  // The trashed note moves too, so a later restore does not lead to a folder that is gone.
  // `elsewhere` was in `grand` from the start and must stay there.
  for (const Note& original : {live, trashed, elsewhere}) {
    const std::optional<Note> now = session().note(original.id);
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(now->folderId, grand.id) << original.title.toStdString();
    EXPECT_EQ(now->updatedAt, original.updatedAt) << original.title.toStdString();
  }
  // The row outlives the folder: without JSON it stands for the deletion, and the dirty flag keeps
  // it waiting to go out.
  const std::optional<LocalItem> tombstone = store().local(doomed.id);
  ASSERT_TRUE(tombstone.has_value());
  EXPECT_TRUE(tombstone->dirty);
  EXPECT_FALSE(tombstone->json.has_value());
}

TEST_F(ItemsTest, TagsAreCountedListedRenamedAndDeletedOnEveryNote) {
  const Folder folder = session().createFolder(QStringLiteral("F"));
  // Synced rows, so that what the tag operations change shows as changes waiting to go out.
  const auto seedTagged = [&](const QString& title, QStringList tags, std::optional<QString> folderId,
                              qint64 updatedSecsAgo, std::optional<qint64> trashedSecsAgo = std::nullopt) {
    Note note = seedNote(title, std::move(folderId), false, updatedSecsAgo, trashedSecsAgo);
    note.tags = std::move(tags);
    // Writes the tagged note over the seeded row and leaves it not dirty. seedNote alone would not
    // do, as it stores the note before the tags are set.
    store().applyRemote(note.id, ItemKind::note, 1, note.toJson());
    return note;
  };
  // "Work", "work" and "WORK" on three notes are one tag: case is ignored in matching, while the
  // spelling on the note is kept.
  const Note recent = seedTagged(QStringLiteral("recent"), {"Work", "plans 2027"}, std::nullopt, 10);
  const Note older = seedTagged(QStringLiteral("older"), {"work"}, folder.id, 100);
  const Note trashed = seedTagged(QStringLiteral("trashed"), {"WORK", "gone"}, std::nullopt, 50, 5);
  const Note home = seedTagged(QStringLiteral("home"), {"home"}, folder.id, 30);

  // Spelled as on the first listed note; trashed notes are not counted.
  EXPECT_EQ(session().tags(), (QList<TagCount>{{"home", 1}, {"plans 2027", 1}, {"Work", 2}}));
  // The tag filter reaches into folders without `all`: "older" lies in F and is found. The trashed
  // note with the same tag is not.
  EXPECT_EQ(titles(session().notes({.tag = QStringLiteral("wORK")})), (QStringList{"recent", "older"}));
  EXPECT_TRUE(session().notes({.tag = QStringLiteral("gone")}).isEmpty());

  const qint64 before = session().changeCount();
  // The count of 3 includes the trashed note, which the tag list leaves out. The new name is
  // trimmed, so "  Job " becomes "Job".
  EXPECT_EQ(session().renameTag(QStringLiteral("work"), QStringLiteral("  Job ")).count(), 3);
  EXPECT_EQ(session().changeCount(), before + 1) << "one notification for the whole rename";
  const auto tagsOf = [&](const Note& note) { return session().note(note.id)->tags; };
  // The new name takes the place of the old one, and the other tags stay where they were.
  EXPECT_EQ(tagsOf(recent), (QStringList{"Job", "plans 2027"}));
  EXPECT_EQ(tagsOf(older), QStringList{"Job"});
  EXPECT_EQ(tagsOf(trashed), (QStringList{"Job", "gone"}));
  // The changed rows have to go out, hence dirty, yet the update time stays the same because a
  // rename is not an edit of the text.
  for (const Note& note : {recent, older, trashed}) {
    const std::optional<LocalItem> row = store().local(note.id);
    ASSERT_TRUE(row.has_value());
    EXPECT_TRUE(row->dirty) << note.title.toStdString();
    EXPECT_EQ(session().note(note.id)->updatedAt, note.updatedAt) << "the lists keep their order";
  }
  EXPECT_FALSE(store().local(home.id)->dirty) << "a note without the tag is not touched";

  // Renaming into a tag a note has already leaves it once.
  EXPECT_EQ(session().renameTag(QStringLiteral("plans 2027"), QStringLiteral("job")).count(), 1);
  // The note held "Job" and "plans 2027"; renaming the second to "job" matches the first when case
  // is ignored, so one tag remains, in the spelling already there.
  EXPECT_EQ(tagsOf(recent), QStringList{"Job"});
  // A name of spaces is empty once trimmed, and the rename then changes no note instead of
  // removing the tag.
  EXPECT_EQ(session().renameTag(QStringLiteral("home"), QStringLiteral("   ")).count(), 0);
  EXPECT_EQ(session().renameTag(QStringLiteral("nowhere"), QStringLiteral("x")).count(), 0);

  const qint64 beforeDelete = session().changeCount();
  // The same three notes as in the rename, the trashed one again included.
  EXPECT_EQ(session().deleteTag(QStringLiteral("JOB")).count(), 3);
  EXPECT_EQ(session().changeCount(), beforeDelete + 1);
  EXPECT_EQ(session().tags(), (QList<TagCount>{{"home", 1}}));
  EXPECT_EQ(tagsOf(trashed), QStringList{"gone"});
  EXPECT_EQ(session().deleteTag(QStringLiteral("nowhere")).count(), 0);
  EXPECT_EQ(session().changeCount(), beforeDelete + 1) << "nothing changed, nobody is told";

  // Tags given at creation are tidied as well: " x " is trimmed to "x", "X" is dropped as its
  // duplicate and the empty string is left out.
  const Note created = session().createNote(folder.id, {QStringLiteral(" x "), QStringLiteral("X"), QString()});
  EXPECT_EQ(tagsOf(created), QStringList{"x"});
}

TEST_F(ItemsTest, SearchNeverReturnsTrashedNotes) {
  Note kept = session().createNote();
  kept.title = QStringLiteral("Alpha garden");
  session().saveNote(kept);
  Note gone = session().createNote();
  gone.title = QStringLiteral("Alpha trash");
  session().saveNote(gone);
  session().trashNote(gone);

  EXPECT_EQ(titles(session().search(QStringLiteral("alpha"))), QStringList{"Alpha garden"});
  // The word occurs only in the title of the trashed note, so a hit here could come from nowhere
  // else.
  EXPECT_TRUE(session().search(QStringLiteral("trash")).isEmpty());
  // Punctuation alone contains no word to look for; the result is empty, not the whole list.
  EXPECT_TRUE(session().search(QStringLiteral("!?, …")).isEmpty());
  session().restoreNote(*session().note(gone.id));
  EXPECT_EQ(titles(session().search(QStringLiteral("alpha trash"))), QStringList{"Alpha trash"});
}

TEST_F(ItemsTest, TheBackgroundSearchRunsAgainAfterEveryChangeOfData) {
  Note note = session().createNote();
  note.title = QStringLiteral("Heron pond");
  session().saveNote(note);
  const auto foundTitles = [this] { return titles(session().foundNotes()); };

  // The call returns before the results are there. qWaitFor keeps the event loop running, and
  // `foundQuery` tells which query the present results belong to.
  session().findNotes(QStringLiteral("heron"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return session().foundQuery() == QStringLiteral("heron"); }));
  EXPECT_EQ(foundTitles(), QStringList{"Heron pond"});

  // An edit, a trashing and a restore each bring new results for the same query.
  note.title = QStringLiteral("Heron lake");
  session().saveNote(note);
  // Waits for the titles this time: the query is still "heron", so `foundQuery` could not show
  // that a new run has finished.
  ASSERT_TRUE(QTest::qWaitFor([&] { return foundTitles() == QStringList{"Heron lake"}; }));
  session().trashNote(*session().note(note.id));
  ASSERT_TRUE(QTest::qWaitFor([&] { return foundTitles().isEmpty(); }));
  session().restoreNote(*session().note(note.id));
  ASSERT_TRUE(QTest::qWaitFor([&] { return foundTitles() == QStringList{"Heron lake"}; }));
}

TEST_F(ItemsTest, EmptyingTheTrashDeletesTrashedNotesAndTasks) {
  const Note keptNote = seedNote(QStringLiteral("kept"), std::nullopt, false, 1);
  const Note trashedNote = seedNote(QStringLiteral("trashed"), std::nullopt, false, 1, 1);
  const Task keptTask = seedTask(QStringLiteral("kept"), std::nullopt, TaskPriority::normal, false, 1);
  const Task doneTrashed = seedTask(QStringLiteral("done"), std::nullopt, TaskPriority::normal, true, 1, 1);
  const Task openTrashed = seedTask(QStringLiteral("open"), std::nullopt, TaskPriority::normal, false, 1, 1);
  // Set up after the seeding, so it records only what emptying the trash emits.
  QSignalSpy changed(&session(), &NotesSession::changed);

  session().emptyTrash();

  // Three items are deleted, but listeners are told once.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(titles(session().notes({.all = true})), QStringList{"kept"});
  EXPECT_TRUE(session().notes({.trash = true}).isEmpty());
  EXPECT_EQ(titles(session().tasks()), QStringList{"kept"});
  EXPECT_TRUE(session().tasks({.trash = true}).isEmpty());
  // Done and open tasks are treated like the note: each leaves a dirty row without JSON.
  for (const QString& id : {trashedNote.id, doneTrashed.id, openTrashed.id}) {
    EXPECT_FALSE(store().local(id)->json.has_value());
    EXPECT_TRUE(store().local(id)->dirty);
  }
}

TEST_F(ItemsTest, AttachmentsAreKeptOnTheDevice) {
  QTemporaryDir source;
  const QString path = QDir(source.path()).filePath(QStringLiteral("picture.png"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not really a picture");
  // Closing flushes the buffered bytes, so the session reads the whole file.
  file.close();

  // The name to show is passed separately and need not match the file's own name, picture.png.
  const BlobInfo added = awaitTask(session().addAttachment(path, QStringLiteral("Holiday.png")));
  EXPECT_EQ(added.name, QStringLiteral("Holiday.png"));
  // The text written above is 20 bytes long.
  EXPECT_EQ(added.size, 20);
  EXPECT_FALSE(added.uploaded);
  const std::optional<BlobInfo> info = session().attachmentInfo(added.id);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->name, added.name);

  // The task yields the path of a readable file, which must hold the same bytes as the source.
  QFile copy(awaitTask(session().attachmentFile(added.id)));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), QByteArray("not really a picture"));
  EXPECT_FALSE(session().attachmentInfo(newId()).has_value());
}

TEST(ItemsPurgeTest, StartOfAnUnlockedDevicePurgesWhatWasTrashedMoreThanThirtyDaysAgo) {
  ensureQtApp();
  SessionDevice d(kNowhere, QStringLiteral("purge"));
  // Both entries are in place before init, so the start ends in `ready` without signing in or
  // unlocking.
  d.secrets().map = {{"token", "t"}, {"vaultKey", b64(QByteArray(32, 'k')).toStdString()}};
  const Timestamp now = Timestamp::now();
  // Writes directly to the store, which can be used before init, so the start already finds the
  // notes there.
  auto trashedNote = [&](qint64 daysAgo) {
    Note note = Note::create();
    note.trashedAt = now.addSecs(-daysAgo * kDay);
    d->store().saveNote(note);
    return note.id;
  };
  // 29 and 31 days lie on either side of the thirty-day limit: the first note must survive the
  // start and the second must not.
  const QString recent = trashedNote(29);
  const QString old = trashedNote(31);
  // Only the id is used and the note is never saved; the check below makes sure that the purge
  // leaves no row for it.
  const QString untrashed = Note::create().id;
  Task oldTask;
  oldTask.id = newId();
  oldTask.trashedAt = now.addSecs(-31 * kDay);
  d->store().saveTask(oldTask);

  d.init();
  EXPECT_EQ(d->status(), NotesStatus::ready);
  EXPECT_TRUE(d->note(recent).has_value());
  for (const QString& id : {old, oldTask.id}) {
    const std::optional<LocalItem> row = d->store().local(id);
    ASSERT_TRUE(row.has_value());
    EXPECT_FALSE(row->json.has_value());
    EXPECT_TRUE(row->dirty);
  }
  EXPECT_FALSE(d->store().local(untrashed).has_value());

  // The purge itself tells no listener.
  const QString later = trashedNote(45);
  const qint64 count = d->changeCount();
  QSignalSpy changed(&d.session(), &NotesSession::changed);
  // Called directly this time, with the spy in place: the note is gone afterwards, while both the
  // signal and the change count stand still.
  d->purgeTrash();
  EXPECT_FALSE(d->note(later).has_value());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(d->changeCount(), count);
}

// Rows an older or damaged program left behind: stored, but not readable as their kind. Start-up (with its trash
// purge, which reads every task) must still reach the notes.
TEST(ItemsPurgeTest, AStartOverATaskAndAFolderThatDoNotReadStillReachesReady) {
  ensureQtApp();
  SessionDevice d(kNowhere, QStringLiteral("unreadable"));
  d.secrets().map = {{"token", "t"}, {"vaultKey", b64(QByteArray(32, 'k')).toStdString()}};
  // Both rows are valid JSON with a field of the wrong type: `done` is a number instead of a
  // boolean, and the folder's name is a number. The task's trash time is old enough for the purge
  // to be concerned with it.
  const std::pair<const char*, const char*> unreadable[] = {
      {"task", R"({"title":"t","done":1,"trashedAt":"2020-01-01T00:00:00.000Z"})"},
      {"folder", R"({"name":7})"},
  };
  for (const auto& [kind, json] : unreadable) {
    // Plain SQL, because saveTask takes a Task and could not write a row that fails to read as
    // one.
    auto q = d->store().database().query(
        "INSERT INTO items(id, kind, json, updated_at) VALUES(?, ?, ?, '2025-01-01T00:00:00.000Z')");
    q->bind(1, newId()).bind(2, std::string_view(kind)).bind(3, std::string_view(json)).run();
  }
  // A readable task past the limit next to the damaged one, to show that the purge goes on and
  // does not stop at the first failure.
  Task oldTask;
  oldTask.id = newId();
  oldTask.trashedAt = Timestamp::now().addSecs(-31 * kDay);
  d->store().saveTask(oldTask);

  d.init();
  EXPECT_EQ(d->status(), NotesStatus::ready);
  EXPECT_FALSE(d->store().local(oldTask.id)->json.has_value()) << "the readable rows are still purged";
  // The folder that cannot be read is left out of the list instead of making the whole call fail.
  EXPECT_TRUE(d->folders().isEmpty());
}

} // namespace
} // namespace velmo::test
