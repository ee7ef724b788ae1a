/*
 * Checks that undoing a tag rename or delete gives each affected note its old tags back, in
 * spelling and order, without losing what else was edited in between. The first fixture seeds
 * notes as if the service had sent them, runs a tag operation that returns a TagChange, and hands
 * that value to undoTagChange. The number undo returns is how the tests tell restored notes from
 * skipped ones. The last test plays the same round between two signed-in devices, where the order
 * of the syncNow calls decides which edits each side knows about.
 */
#include "core/sync/sync_engine.h"
#include "integration/session/session_fixture.h"

namespace velmo::test {
namespace {

const QUrl kNowhere(QStringLiteral("http://127.0.0.1:1"));

// A session on its own; the tag operations need no service.
class TagUndoTest : public testing::Test {
protected:
  static void SetUpTestSuite() { ensureQtApp(); }

  void SetUp() override {
    device = std::make_unique<SessionDevice>(kNowhere, QStringLiteral("tag-undo"));
    device->init();
  }

  NotesSession& session() { return device->session(); }

  // A synced note a day old, so that what the tag operations write shows as a change waiting to go out.
  Note tagged(const QString& title, QStringList tags) {
    Note note = Note::create(std::nullopt);
    note.title = title;
    note.tags = std::move(tags);
    // 86400 seconds back, so a tag operation or an undo that stamped the note with the current
    // time would show up in the updatedAt comparison.
    note.updatedAt = Timestamp::now().addSecs(-24 * 60 * 60);
    // Applied as a remote item, the note starts with dirty unset; a dirty flag seen later comes
    // from the operation under test.
    session().store().applyRemote(note.id, ItemKind::note, 1, note.toJson());
    return note;
  }

  // Reads the note afresh by id, because the Note a test holds is a copy from before the
  // operation. The optional is dereferenced unchecked, so ask only for notes that still exist.
  QStringList tagsOf(const Note& note) { return session().note(note.id)->tags; }

  std::unique_ptr<SessionDevice> device;
};

TEST_F(TagUndoTest, UndoPutsBackEveryNotesTagsAsTheyWereWithOneChangePerNote) {
  const Note first = tagged(QStringLiteral("first"), {"plans", "Work"});
  const Note second = tagged(QStringLiteral("second"), {"work"});
  Note trashed = tagged(QStringLiteral("trashed"), {"WORK", "gone"});
  trashed.trashedAt = Timestamp::now();
  session().store().applyRemote(trashed.id, ItemKind::note, 2, trashed.toJson());
  const Note other = tagged(QStringLiteral("other"), {"home"});

  // The operation is kept as a closure so that it runs inside the loop. Called while the array is
  // built, the rename would leave no "work" tag for the delete to find.
  struct Case {
    const char* name;
    std::function<TagChange()> change;
  };
  const Case cases[] = {
      {"rename", [&] { return session().renameTag(QStringLiteral("work"), QStringLiteral("Job")); }},
      {"delete", [&] { return session().deleteTag(QStringLiteral("Work")); }},
  };
  // Both rounds use the same notes: the delete starts from the tags that the undo of the rename
  // has put back.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TagChange change = c.change();
    // "Work", "work" and "WORK" match whatever their case, and the trashed note counts too; the
    // note tagged "home" does not.
    ASSERT_EQ(change.count(), 3);
    for (const Note& note : {first, second, trashed})
      EXPECT_FALSE(tagsOf(note).contains(QStringLiteral("work"), Qt::CaseInsensitive)) << note.title.toStdString();
    // Read after the operation, so that its own notification is not counted as the undo's.
    const qint64 before = session().changeCount();
    EXPECT_EQ(session().undoTagChange(change), 3);
    EXPECT_EQ(session().changeCount(), before + 1) << "one notification for the whole undo";
    // Spelling and order exactly as before, the trashed note's too.
    EXPECT_EQ(tagsOf(first), (QStringList{"plans", "Work"}));
    EXPECT_EQ(tagsOf(second), QStringList{"work"});
    EXPECT_EQ(tagsOf(trashed), (QStringList{"WORK", "gone"}));
    for (const Note& note : {first, second, trashed}) {
      EXPECT_TRUE(session().store().local(note.id)->dirty) << "goes out like any edit";
      EXPECT_EQ(session().note(note.id)->updatedAt, note.updatedAt) << "the lists keep their order";
    }
    EXPECT_FALSE(session().store().local(other.id)->dirty);
    EXPECT_EQ(session().undoTagChange(change), 0) << "a second undo finds nothing to put back";
  }
}

TEST_F(TagUndoTest, UndoingARenameOntoATagInUseSplitsTheTwoBackApart) {
  const Note draftOnly = tagged(QStringLiteral("draft only"), {"draft", "x"});
  const Note both = tagged(QStringLiteral("both"), {"Idea", "draft"});
  const Note ideaOnly = tagged(QStringLiteral("idea only"), {"idea"});

  // "draft only" turns into idea, x. "both" already has "Idea", so its "draft" is dropped instead
  // of doubled. "idea only" has nothing to rename, hence a count of 2.
  const TagChange change = session().renameTag(QStringLiteral("draft"), QStringLiteral("idea"));
  EXPECT_EQ(change.count(), 2);
  EXPECT_EQ(session().tags(), (QList<TagCount>{{"idea", 3}, {"x", 1}})) << "merged into one";
  EXPECT_EQ(tagsOf(both), QStringList{"Idea"});

  // After the merge all three notes hold the idea tag, and their tags no longer tell which ones
  // had "draft". The undo depends on what the TagChange recorded for each note.
  EXPECT_EQ(session().undoTagChange(change), 2);
  EXPECT_EQ(tagsOf(draftOnly), (QStringList{"draft", "x"}));
  EXPECT_EQ(tagsOf(both), (QStringList{"Idea", "draft"}));
  EXPECT_EQ(tagsOf(ideaOnly), QStringList{"idea"});
  EXPECT_FALSE(session().store().local(ideaOnly.id)->dirty) << "a note that only had the target is never touched";
}

TEST_F(TagUndoTest, UndoKeepsEditsMadeSinceAndSkipsNotesDeletedSince) {
  const Note edited = tagged(QStringLiteral("edited"), {"work", "a"});
  const Note retagged = tagged(QStringLiteral("retagged"), {"a", "work"});
  const Note deleted = tagged(QStringLiteral("deleted"), {"work"});
  const Note kept = tagged(QStringLiteral("kept"), {"work"});
  const TagChange change = session().renameTag(QStringLiteral("work"), QStringLiteral("job"));
  ASSERT_EQ(change.count(), 4);

  // Taken from the session again, so that the save carries the renamed tag. Saving the test's own
  // `edited` would write "work" back and leave nothing to undo.
  Note note = *session().note(edited.id);
  note.title = QStringLiteral("edited since");
  note.pinned = true;
  session().saveNote(note);
  note = *session().note(retagged.id);
  // From a, work the rename made a, job, and this edit makes job, new. Undo must then give new,
  // work: putting the old list back whole would revive "a" and lose "new".
  note.tags = {"job", "new"}; // "a" taken off, "new" given
  session().saveNote(note);
  session().deleteNoteForever(*session().note(deleted.id));

  // Four notes were renamed and one of them is gone, which leaves three.
  EXPECT_EQ(session().undoTagChange(change), 3);
  const Note afterEdit = *session().note(edited.id);
  EXPECT_EQ(afterEdit.title, QStringLiteral("edited since"));
  EXPECT_TRUE(afterEdit.pinned);
  EXPECT_EQ(afterEdit.tags, (QStringList{"work", "a"}));
  EXPECT_EQ(tagsOf(retagged), (QStringList{"new", "work"})) << "only the rename goes back";
  EXPECT_FALSE(session().note(deleted.id).has_value()) << "a deleted note is not brought back";
  EXPECT_EQ(tagsOf(kept), QStringList{"work"});
}

// Two devices of one account against the service.
class TagUndoSyncTest : public SessionTest {};

TEST_F(TagUndoSyncTest, TheUndoReachesTheOtherDeviceAndKeepsWhatItEditedMeanwhile) {
  const QString user = freshUser();
  SessionDevice desk(serviceUrl(), user);
  desk.signIn();
  // The vault has to exist before the laptop can unlock it with the same password.
  awaitTask(desk->createVault(QStringLiteral("Wine cellar road 42")));
  SessionDevice laptop(serviceUrl(), user);
  laptop.signIn();
  awaitTask(laptop->unlockWithPassword(QStringLiteral("Wine cellar road 42")));

  Note plan = desk->createNote(std::nullopt, {QStringLiteral("work"), QStringLiteral("q3")});
  plan.title = QStringLiteral("Plan");
  desk->saveNote(plan);
  Note memo = desk->createNote(std::nullopt, {QStringLiteral("Work")});
  memo.title = QStringLiteral("Memo");
  desk->saveNote(memo);
  awaitTask(desk->sync().syncNow());

  const TagChange change = desk->renameTag(QStringLiteral("work"), QStringLiteral("job"));
  ASSERT_EQ(change.count(), 2);
  // The desk sends before the laptop fetches; the other way round the laptop could still show
  // "work" below.
  awaitTask(desk->sync().syncNow());
  awaitTask(laptop->sync().syncNow());
  ASSERT_EQ(laptop->note(plan.id)->tags, (QStringList{"job", "q3"}));

  // The laptop edits the plan's title while the desk, not yet aware of it, undoes the rename.
  Note onLaptop = *laptop->note(plan.id);
  onLaptop.title = QStringLiteral("Plan, reworded");
  laptop->saveNote(onLaptop);
  // Sent before the desk undoes, so the desk's next sync meets a newer plan on the service and has
  // to join the laptop's title with its own tags.
  awaitTask(laptop->sync().syncNow());
  EXPECT_EQ(desk->undoTagChange(change), 2);
  awaitTask(desk->sync().syncNow());
  awaitTask(laptop->sync().syncNow());

  // Both devices must end up the same, with "work" and "Work" each back on the note that spelled
  // it so.
  for (SessionDevice* device : {&desk, &laptop}) {
    const Note shownPlan = *(*device)->note(plan.id);
    EXPECT_EQ(shownPlan.title, QStringLiteral("Plan, reworded"));
    EXPECT_EQ(shownPlan.tags, (QStringList{"work", "q3"}));
    EXPECT_EQ((*device)->note(memo.id)->tags, QStringList{"Work"});
    EXPECT_FALSE((*device)->store().local(plan.id)->dirty) << "nothing left to send";
  }
}

} // namespace
} // namespace velmo::test
