// A change the service accepted but whose answer never arrived (the connection dropped, or the program was killed
// before it recorded the answer) goes out again from its old base and is rejected with a server copy that is the
// change itself. That is not a conflict: the device takes the copy and keeps no duplicate.

#include "integration/sync/sync_fixture.h"

namespace velmo::test {
namespace {

class LostAnswerTest : public SyncTest {};

TEST_F(LostAnswerTest, OwnChangeWhoseAcceptanceWasLostMakesNoConflictCopy) {
  for (const bool alsoDeleted : {false, true}) {
    SCOPED_TRACE(alsoDeleted ? "a deletion" : "an edit");
    auto a = device("Desk");
    Note note = saveNote(*a, QStringLiteral("sent once"));
    a->sync();
    note.title = QStringLiteral("edited, accepted, answer lost");
    a->store->saveNote(note);
    if (alsoDeleted) a->store->deleteForever(note.id, ItemKind::note);
    const qint64 base = a->store->local(note.id)->rev;
    a->sync();
    // As if the answer had never come: the row is dirty again on its old base.
    const qint64 accepted = a->store->local(note.id)->rev;
    ASSERT_GT(accepted, base);
    a->store->setRev(note.id, base);
    if (alsoDeleted) {
      a->store->deleteForever(note.id, ItemKind::note);
    } else {
      a->store->saveNote(note);
    }
    ASSERT_TRUE(a->store->local(note.id)->dirty);

    a->sync();
    EXPECT_FALSE(a->engine->lastError().has_value());
    EXPECT_TRUE(a->store->dirtyItems(10).isEmpty());
    for (const Note& other : a->store->notes())
      EXPECT_FALSE(other.title.startsWith(note.title + QStringLiteral(" (")))
          << "a conflict copy: " << other.title.toStdString();
    EXPECT_EQ(a->store->note(note.id).has_value(), !alsoDeleted);
  }
}

} // namespace
} // namespace velmo::test
