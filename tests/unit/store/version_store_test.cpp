/*
 * Tests how old note versions are kept, at two levels: the rule versionsToThin, which takes times
 * and returns the positions to drop, and the VersionStore, which holds versions in a database. The
 * rule runs on made-up times counted back from the fixed kNow, so its results do not depend on the
 * clock. Each store test opens a fresh LocalStore in a temporary directory, adds versions, and
 * reads the outcome back through calls such as list, dirty and local. A direct count of block rows
 * shows what those calls do not: whether text is shared or really gone.
 */
#include "core/store/format_error.h"
#include "core/store/local_store.h"
#include "core/store/version_thinning.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace velmo {
namespace {

constexpr qint64 kHour = 3600;
constexpr qint64 kDay = 24 * kHour;

// Noon UTC of a Wednesday, so that day and week buckets do not start at `now`.
const Timestamp kNow = Timestamp::fromDateTime(QDateTime(QDate(2025, 6, 11), QTime(12, 0), Qt::UTC));

// One version every `step` seconds over the year before `now`: how many of each age band thinning keeps.
struct YearCase {
  const char* name;
  qint64 step;
  // Versions expected to stay, by age: under 1 day, from 1 to under 7 days, from 7 to under 90
  // days, and from 90 days on.
  int lastDay, lastWeek, last90Days, older;
};

class ThinningOverAYear : public testing::TestWithParam<YearCase> {};

TEST_P(ThinningOverAYear, KeepsEveryRecentVersionThenOnePerHourDayAndWeek) {
  const YearCase c = GetParam();
  std::vector<Timestamp> taken;
  // Runs from newest to oldest. With a step of 10 minutes, ages 0 to 23:50 give the 144 of the
  // last day, and the version aged exactly 24 hours already falls into the next band.
  for (qint64 age = 0; age < 365 * kDay; age += c.step)
    taken.push_back(kNow.addSecs(-age));
  // The result holds positions in `taken`, not times, so it is turned into flags before the
  // survivors are counted.
  const std::vector<std::size_t> thinned = versionsToThin(taken, kNow);
  std::vector<bool> gone(taken.size(), false);
  for (const std::size_t i : thinned)
    gone[i] = true;
  int lastDay = 0, lastWeek = 0, last90Days = 0, older = 0;
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (gone[i]) continue;
    const qint64 age = (kNow.micros() - taken[i].micros()) / 1'000'000;
    (age < kDay ? lastDay : age < 7 * kDay ? lastWeek : age < 90 * kDay ? last90Days : older)++;
  }
  EXPECT_EQ(lastDay, c.lastDay);
  EXPECT_EQ(lastWeek, c.lastWeek);
  EXPECT_EQ(last90Days, c.last90Days);
  EXPECT_EQ(older, c.older);
  // The rule is stable: thinning what it keeps again a day later takes away only what aged into a coarser band.
  std::vector<Timestamp> kept;
  for (std::size_t i = 0; i < taken.size(); ++i)
    if (!gone[i]) kept.push_back(taken[i]);
  // Both calls get the same kNow, so each survivor is still in its band and a second pass must
  // find nothing more to drop.
  EXPECT_TRUE(versionsToThin(kept, kNow).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ThinningOverAYear,
    testing::Values(
        // Every 10 minutes: 144 in the last day, one per hour of the next 6 days and one per day up to 90 days,
        // each band with one more for the hour or day its start cuts in two, then one per week.
        YearCase{"every10Minutes", 10 * 60, 144, 6 * 24 + 1, 83 + 1, 40},
        YearCase{"every2Hours", 2 * kHour, 12, 6 * 12, 83 + 1, 40},
        // Every 3 days: at most one per day anyway, then one per week.
        YearCase{"every3Days", 3 * kDay, 1, 2, 27, 40}),
    [](const testing::TestParamInfo<YearCase>& info) { return std::string(info.param.name); });

TEST(VersionThinning, KeepsAtMostTheNewest500) {
  // Ten years of weekly versions and a busy last day: the oldest go first.
  std::vector<Timestamp> taken;
  // These 300 are under a day old, and the weekly ones each have a day and a week to themselves,
  // so only the limit on the total can drop any of the 820.
  for (int i = 0; i < 300; ++i)
    taken.push_back(kNow.addSecs(-i * 60));
  for (int week = 1; week <= 520; ++week)
    taken.push_back(kNow.addSecs(-week * 7 * kDay));
  const std::vector<std::size_t> thinned = versionsToThin(taken, kNow);
  ASSERT_EQ(taken.size() - thinned.size(), 500u);
  // Positions 0 to 299 are the last day and 300 to 499 are weeks 1 to 200, so the first to go is
  // position 500, week 201. This also needs the result to name the newest dropped version first.
  EXPECT_EQ(thinned.front(), 500u) << "every version of the last day and the 200 newest weeks stay";
}

class VersionStoreTest : public testing::Test {
protected:
  void SetUp() override { store = LocalStore::open(QDir(dir.path()).filePath(QStringLiteral("notes.db"))); }

  // Builds a page with one paragraph block per text, in order. The row counts below rely on each
  // text that is not stored yet making one row in version_blocks.
  static Json doc(std::initializer_list<std::string> paragraphs) {
    Json children = Json::array();
    for (const std::string& text : paragraphs)
      children.push_back(Json{{"type", "paragraph"}, {"data", Json{{"delta", Json::array({Json{{"insert", text}}})}}}});
    return Json{{"document", Json{{"type", "page"}, {"children", children}}}};
  }

  // A larger secsAgo means an older version. Each call takes a new id, so equal content never
  // means an equal id.
  NoteVersion version(const QString& noteId, Json content, qint64 secsAgo) {
    return NoteVersion{.id = newId(),
                       .noteId = noteId,
                       .title = QStringLiteral("Title"),
                       .doc = std::move(content),
                       .takenAt = kNow.addSecs(-secsAgo),
                       .device = QStringLiteral("Desk")};
  }

  // Counts the rows of all notes together. step() has to run before the column can be read.
  qint64 blockRows() {
    auto q = store->database().query("SELECT count(*) FROM version_blocks");
    q->step();
    return q->integer(0);
  }

  // Declared before `store`, so it is destroyed after it and the directory goes only once the
  // store is gone.
  QTemporaryDir dir;
  std::unique_ptr<LocalStore> store;
};

TEST_F(VersionStoreTest, AVersionReadsBackAsTakenAndNeighboursShareTheirUnchangedBlocks) {
  VersionStore& versions = store->versions();
  const QString noteId = newId();
  NoteVersion first = version(noteId, doc({"one", "two", "three"}), 60);
  // Data on the page itself must survive the round trip too, yet it adds no block row, as the
  // count of 5 shows.
  first.doc["document"]["data"] = Json{{"textDirection", "ltr"}};
  ASSERT_TRUE(versions.addLocal(first));
  ASSERT_TRUE(versions.addLocal(version(noteId, doc({"one", "two, changed", "three", "four"}), 30)));
  EXPECT_EQ(blockRows(), 5) << "one, two, three, the changed two and four, each once";

  const std::optional<NoteVersion> read = versions.version(first.id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->doc.dump(), first.doc.dump());
  EXPECT_EQ(read->takenAt, first.takenAt);
  EXPECT_EQ(read->device, QStringLiteral("Desk"));

  const QList<VersionEntry> listed = versions.list(noteId);
  ASSERT_EQ(listed.size(), 2);
  // The list is newest first. An edited block counts on both sides: the changed two is added and
  // the old two is removed.
  EXPECT_EQ(listed[0].blocksAdded, 2) << "the changed block and the new one";
  EXPECT_EQ(listed[0].blocksRemoved, 1);
  EXPECT_EQ(listed[1].blocksAdded, 3) << "the oldest counts against nothing";
}

TEST_F(VersionStoreTest, AVersionIdenticalToTheNewestIsNotKeptAgain) {
  VersionStore& versions = store->versions();
  const QString noteId = newId();
  // Ages fall from 50 to 20 seconds, so each call offers a version newer than those before it.
  ASSERT_TRUE(versions.addLocal(version(noteId, doc({"a"}), 50)));
  EXPECT_FALSE(versions.addLocal(version(noteId, doc({"a"}), 40)));
  EXPECT_TRUE(versions.addLocal(version(noteId, doc({"b"}), 30)));
  EXPECT_TRUE(versions.addLocal(version(noteId, doc({"a"}), 20))) << "only the newest is compared";
  EXPECT_EQ(versions.list(noteId).size(), 3);
}

TEST_F(VersionStoreTest, DeletingTheNoteForGoodTurnsItsVersionsIntoDeletionsAndDropsTheirText) {
  Note note = Note::create();
  note.title = QStringLiteral("Kept");
  store->saveNote(note);
  Note other = Note::create();
  store->saveNote(other);
  VersionStore& versions = store->versions();
  ASSERT_TRUE(versions.addLocal(version(note.id, doc({"secret words"}), 10)));
  ASSERT_TRUE(versions.addLocal(version(other.id, doc({"other"}), 10)));
  store->deleteForever(note.id, ItemKind::note);

  EXPECT_TRUE(versions.list(note.id).isEmpty());
  EXPECT_EQ(versions.list(other.id).size(), 1);
  const QList<DirtyVersion> dirty = versions.dirty(10);
  ASSERT_EQ(dirty.size(), 2);
  // The other note's version is waiting to be pushed as well, so the deletion is searched for
  // rather than taken by position.
  const auto deletion = std::find_if(dirty.begin(), dirty.end(), [](const DirtyVersion& d) { return d.deleted; });
  ASSERT_NE(deletion, dirty.end());
  EXPECT_TRUE(deletion->text.empty());
  EXPECT_EQ(blockRows(), 1) << "the deleted note's blocks go at once";
  versions.markPushed(deletion->id, 7);
  EXPECT_FALSE(versions.local(deletion->id)) << "an accepted deletion leaves no row";
}

TEST_F(VersionStoreTest, AVersionPulledForANoteDeletedHereBecomesADeletion) {
  Note note = Note::create();
  store->saveNote(note);
  store->deleteForever(note.id, ItemKind::note);
  const NoteVersion late = version(note.id, doc({"late"}), 5);
  // The note was deleted before this version arrives, so a live row would bring its text back. The
  // store keeps a deletion instead, dirty so that it gets pushed, under the revision 12 it was
  // pulled with.
  store->versions().applyRemote(late.id, 12, late);
  const std::optional<LocalVersion> local = store->versions().local(late.id);
  ASSERT_TRUE(local);
  EXPECT_TRUE(local->deleted && local->dirty);
  EXPECT_EQ(local->rev, 12);
}

TEST_F(VersionStoreTest, ThinningMakesDeletionsOfWhatTheRuleNoLongerKeeps) {
  VersionStore& versions = store->versions();
  const QString noteId = newId();
  // Three versions within one hour two days ago: only the newest of that hour stays.
  for (const qint64 minutes : {10, 20, 30})
    ASSERT_TRUE(versions.addLocal(version(noteId, doc({std::to_string(minutes)}), 2 * kDay + minutes * 60)));
  // The versions date from 11:50, 11:40 and 11:30, all in one hour. Their texts differ because
  // addLocal refuses a version equal to the newest.
  const QStringList thinned = versions.thin(noteId, kNow);
  EXPECT_EQ(thinned.size(), 2);
  const QList<VersionEntry> left = versions.list(noteId);
  ASSERT_EQ(left.size(), 1);
  EXPECT_EQ(left[0].takenAt, kNow.addSecs(-(2 * kDay + 10 * 60)));
  EXPECT_EQ(versions.dirty(10).size(), 3) << "the kept one to push and two deletions";
}

TEST_F(VersionStoreTest, AStoredVersionWithAMissingBlockFailsToOpenWithItsId) {
  VersionStore& versions = store->versions();
  const NoteVersion v = version(newId(), doc({"x"}), 1);
  ASSERT_TRUE(versions.addLocal(v));
  // Takes the blocks away behind the store's back while the version's own row stays.
  store->database().exec("DELETE FROM version_blocks");
  try {
    versions.version(v.id);
    FAIL() << "a version without its block opened";
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find(v.id.toStdString()), std::string::npos);
  }
}

TEST_F(VersionStoreTest, AWipeLeavesNoVersion) {
  ASSERT_TRUE(store->versions().addLocal(version(newId(), doc({"private"}), 1)));
  // The store is queried again right after this, so a wipe has to leave the tables in place.
  store->wipe();
  EXPECT_TRUE(store->versions().notesWithVersions().isEmpty());
  EXPECT_EQ(blockRows(), 0);
}

} // namespace
} // namespace velmo
