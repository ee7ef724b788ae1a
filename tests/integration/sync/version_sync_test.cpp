/*
 * Checks how versions of a note travel between the devices of one account. The tests put versions
 * into a device's store or push sealed items straight to the service, run each sync by hand and
 * then read the stores back. The order of the syncs matters: a device lists another's version only
 * after that device has pushed it and its own run has pulled it.
 */
#include "integration/sync/sync_fixture.h"
#include "unit/system/test_data_dir.h"

namespace velmo::test {
namespace {

// Puts the text into the first child of an empty document, so it relies on Note::emptyDoc() having
// one. Nothing is stored here: the caller adds the version to a store or seals and pushes it.
NoteVersion versionOf(const Note& note, const QString& device, const std::string& text) {
  Json doc = Note::emptyDoc();
  doc["document"]["children"][0]["data"]["delta"] = Json::array({Json{{"insert", text}}});
  return NoteVersion{.id = newId(),
                     .noteId = note.id,
                     .title = note.title,
                     .doc = std::move(doc),
                     .takenAt = Timestamp::now(),
                     .device = device};
}

TEST_F(SyncTest, AVersionTakenOnOneDeviceIsListedOnTheOtherAndTheServiceSeesOnlyCiphertext) {
  auto a = device("Desk");
  auto b = device("Laptop");
  const Note note = saveNote(*a, QStringLiteral("Plans"));
  const NoteVersion taken = versionOf(note, QStringLiteral("Desk"), "the old words of the plan");
  ASSERT_TRUE(a->store->versions().addLocal(taken));
  a->sync();
  EXPECT_FALSE(a->engine->lastError().has_value());
  EXPECT_FALSE(a->store->versions().local(taken.id)->dirty);

  const auto pushes = proxy_->requestsTo("POST", "/api/v1/sync/push");
  // The device syncs through the proxy, so the bodies it sent can be read here. This flag keeps
  // the search for plain text from passing merely because no version was pushed.
  bool sawVersion = false;
  for (const ProxiedRequest& push : pushes) {
    EXPECT_FALSE(push.body.contains("old words")) << "a version goes out sealed";
    sawVersion = sawVersion || push.body.contains("\"kind\":\"version\"");
  }
  EXPECT_TRUE(sawVersion);

  b->sync();
  const QList<VersionEntry> listed = b->store->versions().list(note.id);
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].device, QStringLiteral("Desk"));
  const std::optional<NoteVersion> opened = b->store->versions().version(taken.id);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->doc, taken.doc);
  EXPECT_EQ(opened->takenAt, taken.takenAt);
  EXPECT_FALSE(b->store->versions().local(taken.id)->dirty) << "a pulled version is not pushed back";
}

TEST_F(SyncTest, APulledVersionThatDoesNotOpenIsLeftOutAndRecordedWhileTheRestApplies) {
  test::dataDir();
  const VaultCrypto otherKey = VaultCrypto::generate();
  // Signs in to the same account but holds another key. It runs no sync in this test; it only
  // lends its client to pushRaw, which is given the sealing key separately.
  auto stranger = device("Stranger", true, quickTimings(), &otherKey);
  auto a = device("Desk");
  const Note note = saveNote(*a, QStringLiteral("Plans"));
  a->sync();
  const NoteVersion foreign = versionOf(note, QStringLiteral("Stranger"), "not ours");
  pushRaw(*stranger, otherKey, foreign.id, kVersionKind, foreign.toJson());
  const NoteVersion damaged = versionOf(note, QStringLiteral("Desk"), "x");
  // Sealed with the account's key, this one decrypts and fails only for its missing field, whereas
  // the foreign one already fails at decryption.
  Json missingDevice = damaged.toJson();
  missingDevice.erase("device");
  pushRaw(*stranger, *vault_, damaged.id, kVersionKind, missingDevice);
  const NoteVersion good = versionOf(note, QStringLiteral("Laptop"), "fine");
  pushRaw(*stranger, *vault_, good.id, kVersionKind, good.toJson());

  a->sync();
  EXPECT_FALSE(a->engine->lastError().has_value());
  const QList<VersionEntry> listed = a->store->versions().list(note.id);
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed[0].id, good.id);
  const QString log = logText();
  EXPECT_TRUE(log.contains(QStringLiteral("UnreadableVersion")) && log.contains(foreign.id) &&
              log.contains(damaged.id));
  EXPECT_FALSE(log.contains(QStringLiteral("not ours")));
}

TEST_F(SyncTest, DeletingANoteForGoodDeletesItsVersionsOnEveryDevice) {
  auto a = device("Desk");
  auto b = device("Laptop");
  const Note note = saveNote(*a, QStringLiteral("Plans"));
  const NoteVersion fromA = versionOf(note, QStringLiteral("Desk"), "one");
  ASSERT_TRUE(a->store->versions().addLocal(fromA));
  a->sync();
  b->sync();
  const NoteVersion fromB = versionOf(note, QStringLiteral("Laptop"), "two");
  ASSERT_TRUE(b->store->versions().addLocal(fromB));
  b->sync();
  a->sync();
  ASSERT_EQ(a->store->versions().list(note.id).size(), 2);

  a->store->deleteForever(note.id, ItemKind::note);
  // The first run of a pushes the deletion, the run of b takes it, and the second run of a picks
  // up whatever b sent in between.
  a->sync();
  b->sync();
  a->sync();
  for (SyncDevice* d : {a.get(), b.get()}) {
    EXPECT_TRUE(d->store->versions().list(note.id).isEmpty());
    EXPECT_FALSE(d->store->versions().local(fromA.id)) << "no row left once the deletion was taken";
    EXPECT_FALSE(d->store->versions().local(fromB.id));
    EXPECT_FALSE(d->engine->lastError().has_value());
  }
  // A device that joins later finds nothing of them.
  auto c = device("Phone");
  c->sync();
  EXPECT_TRUE(c->store->versions().list(note.id).isEmpty());
}

} // namespace
} // namespace velmo::test
