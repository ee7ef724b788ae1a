// A change the service accepted but whose answer never arrived (the connection dropped, or the program was killed
// before it recorded the answer) goes out again from its old base and is rejected with a server copy that is the
// change itself. That is not a conflict: the device takes the copy and keeps no duplicate.

#include "integration/sync/sync_fixture.h"
#include "reliability/fault_proxy.h"
#include "reliability/trial_oracle.h"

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

// The answer is lost for real (the proxy drops it after the service has acted), and the note is edited again in
// the same words before the next run: that edit grew out of the lost change, so it wins without a conflict.
TEST_F(LostAnswerTest, EditAfterALostAnswerGoesOutOnTopOfItWithoutAConflict) {
  FaultProxy network(service_->port(), 1);
  network.setFaults(false);
  auto a = deviceAt(network.baseUrl(), QStringLiteral("Desk"));
  Note note = saveNote(*a, QStringLiteral("plan one"));
  a->sync();

  note.title = QStringLiteral("plan two");
  a->store->saveNote(note);
  network.setRates({.dropRequest = 0,
                    .loseAnswer = 100,
                    .resetAnswer = 0,
                    .truncateAnswer = 0,
                    .delay = 0,
                    .startBurst = 0,
                    .resetLive = 0});
  network.setFaults(true);
  a->sync();
  network.setFaults(false);
  ASSERT_TRUE(a->engine->lastError().has_value()) << "the answer was not lost";
  ASSERT_EQ(readService(a->api(), *vault_).at(note.id).json->value("title", ""), "plan two")
      << "the service did not take the change whose answer was lost";

  note.title = QStringLiteral("plan three");
  a->store->saveNote(note);
  a->sync();
  EXPECT_FALSE(a->engine->lastError().has_value());
  EXPECT_TRUE(a->store->dirtyItems(10).isEmpty());
  EXPECT_EQ(a->store->note(note.id)->title, QStringLiteral("plan three"));
  EXPECT_EQ(a->store->notes().size(), 1);
  EXPECT_EQ(readService(a->api(), *vault_).at(note.id).json->value("title", ""), "plan three");
}

} // namespace
} // namespace velmo::test
