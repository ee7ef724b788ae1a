#include "core/crypto/crypto_failure.h"
#include "core/store/format_error.h"
#include "core/sync/live_channel.h"
#include "core/system/app_log.h"
#include "integration/sync/sync_fixture.h"
#include "unit/system/test_data_dir.h"

#include <QElapsedTimer>
#include <QFile>
#include <iostream>
#include <nlohmann/json.hpp>

namespace velmo::test {
namespace {

using Json = nlohmann::ordered_json;

// Json::parse throws on a body that is not JSON, which fails the test at that point.
Json bodyOf(const ProxiedRequest& request) {
  return Json::parse(request.body.toStdString());
}

// The change objects of every push the proxy saw that carried `id`.
std::vector<Json> changesFor(const ServiceProxy& proxy, const QString& id) {
  // Kept in the order the pushes were seen, so index 0 is the first attempt and index 1 the one
  // that followed it.
  std::vector<Json> found;
  for (const ProxiedRequest& push : proxy.requestsTo("POST", "/api/v1/sync/push")) {
    // A named value, because the loop below refers into it; a temporary parsed inside the loop
    // header could be destroyed before the first step.
    const Json body = bodyOf(push);
    for (const Json& change : body["changes"])
      if (change["id"] == id.toStdString()) found.push_back(change);
  }
  return found;
}

// ---- two devices -----------------------------------------------------------------------------------------

TEST_F(SyncTest, AServiceThatGoesSilentWithoutClosingItsConnectionsShowsOfflineWithinAPing) {
  // One ping interval, one missed pong and one failed connection add up to 100 + 200 + 500 = 800
  // ms, well inside the two seconds allowed below.
  SyncTimings timings = quickTimings();
  timings.ping = std::chrono::milliseconds(100);
  timings.pongLimit = std::chrono::milliseconds(200);
  timings.connectLimit = std::chrono::milliseconds(500);
  auto a = device("Desk", true, timings);
  a->engine->start();
  // The engine must be idle before the silence begins, so that no request is waiting and the ping
  // is what notices.
  ASSERT_TRUE(spinUntil([&] { return a->engine->liveConnected() && a->engine->online() && !a->engine->syncing(); }));

  proxy_->setAdmit(ServiceProxy::Admit::silence); // nothing is closed, nothing answers
  QElapsedTimer silent;
  silent.start();
  ASSERT_TRUE(spinUntil([&] { return a->engine->lastError() && a->engine->lastError()->isNetwork(); },
                        std::chrono::seconds(5)));
  EXPECT_FALSE(a->engine->online());
  EXPECT_LT(silent.elapsed(), 2000) << "a ping and its limit, not the time a request takes to give up";

  proxy_->setAdmit(ServiceProxy::Admit::everything);
  EXPECT_TRUE(spinUntil([&] { return a->engine->online() && !a->engine->lastError() && !a->engine->syncing(); }))
      << "online again once the service answers";
}

TEST_F(SyncTest, ChangeOnOneDeviceReachesTheOtherThroughTheLiveChannel) {
  auto a = device("Desk");
  auto b = device("Laptop");
  a->engine->start();
  b->engine->start();
  // Both channels have to be up and the first runs finished; otherwise b could get the note from
  // its opening pull and the test would not show the channel at work.
  ASSERT_TRUE(spinUntil([&] {
    return a->engine->liveConnected() && b->engine->liveConnected() && !a->engine->syncing() && !b->engine->syncing();
  }));

  const Note note = saveNote(*a, QStringLiteral("crossing"));
  QElapsedTimer clock;
  clock.start();
  // From here the change waits out a's debounce and is pushed, the service announces the new
  // revision on b's channel, and b pulls it without having been asked by the test.
  a->engine->schedule();
  ASSERT_TRUE(spinUntil([&] { return b->store->note(note.id).has_value(); }, std::chrono::seconds(10)));
  const qint64 crossedMs = clock.elapsed();
  std::cout << "[ measure  ] change crossed devices in " << crossedMs << " ms (debounce "
            << quickTimings().debounce.count() << " ms included)\n";
  // Puts the figure into gtest's report file, where it can be compared between runs; no limit is
  // checked beyond the ten seconds above.
  RecordProperty("cross_device_ms", static_cast<int>(crossedMs));

  EXPECT_EQ(b->store->note(note.id)->title, "crossing");
  EXPECT_FALSE(b->store->local(note.id)->dirty);
  EXPECT_TRUE(b->events.contains(QStringLiteral("sync")));
}

TEST_F(SyncTest, DirtyItemsGoOutInBatchesOfTwoHundred) {
  auto a = device("Desk");
  // 250 is one full batch of 200 and a rest of 50, so the run has to go round twice.
  for (int i = 0; i < 250; ++i)
    saveNote(*a, QStringLiteral("note %1").arg(i));
  a->sync();

  const auto pushes = proxy_->requestsTo("POST", "/api/v1/sync/push");
  ASSERT_EQ(pushes.size(), 2u);
  EXPECT_EQ(bodyOf(pushes[0])["changes"].size(), 200u);
  EXPECT_EQ(bodyOf(pushes[1])["changes"].size(), 50u);
  // The limit passed in lies above 250, so rows left over cannot be cut off from the answer.
  EXPECT_TRUE(a->store->dirtyItems(1000).isEmpty());
  EXPECT_FALSE(a->engine->lastError().has_value());
  // In a fresh account each accepted item raises the revision by one, so 250 notes end at 250.
  EXPECT_EQ(a->since(), QStringLiteral("250"));
}

TEST_F(SyncTest, ItemEditedWhilePushInFlightStaysDirtyAndGoesOutOnTheNewRevision) {
  auto a = device("Desk");
  const Note note = saveNote(*a, QStringLiteral("first"));
  bool edited = false;
  // The hook runs while the proxy holds the push: its body already carries "first", and the store
  // changes before the answer comes. `edited` limits this to one push; without it each further
  // push would meet a new edit and the row would not come clean.
  proxy_->setHook([&](const ProxiedRequest& request) -> std::optional<QByteArray> {
    if (!edited && request.target.startsWith("/api/v1/sync/push")) {
      edited = true;
      Note changed = *a->store->note(note.id);
      changed.title = QStringLiteral("second");
      a->store->saveNote(changed);
    }
    return std::nullopt;
  });
  a->sync();
  // The accepted first push records its revision but leaves the edited row dirty, so the same run pushes it
  // again on top of that revision.
  const auto changes = changesFor(*proxy_, note.id);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0]["baseRev"], 0);
  const auto local = a->store->local(note.id);
  // The two accepted pushes get consecutive revisions, so the second went out on the one just
  // below the final revision: with a fresh account, base 1 for revision 2.
  EXPECT_EQ(changes[1]["baseRev"], local->rev - 1);
  // A base of 0 would mean the item was sent as new although the service already held it.
  EXPECT_GT(changes[1]["baseRev"].get<qint64>(), 0);
  EXPECT_FALSE(local->dirty);

  auto b = device("Laptop");
  b->sync();
  EXPECT_EQ(b->store->note(note.id)->title, "second");
}

TEST_F(SyncTest, PulledNoteListsLikeTheSameNoteSavedLocally) {
  auto a = device("Desk");
  auto b = device("Laptop");
  Note note = Note::create();
  note.title = QStringLiteral("Trip");
  note.tags = {QStringLiteral("travel")};
  // The preview passes over the first block, which is only spaces, then joins the heading's runs "
  // Pack " and "light" and trims them to "Pack light". The third block shows that later text is
  // not taken in.
  note.doc = Json::parse(R"({"document":{"type":"page","children":[)"
                         R"({"type":"paragraph","data":{"delta":[{"insert":"   "}]}},)"
                         R"({"type":"heading","data":{"level":2,"delta":[{"insert":" Pack "},)"
                         R"({"insert":"light","attributes":{"bold":true}}]}},)"
                         R"({"type":"paragraph","data":{"delta":[{"insert":"second line"}]}}]}})");
  a->store->saveNote(note);
  a->sync();
  b->sync();

  const auto saved = a->store->noteSummary(note.id);
  const auto pulled = b->store->noteSummary(note.id);
  ASSERT_TRUE(saved && pulled);
  EXPECT_EQ(pulled->preview, QStringLiteral("Pack light"));
  // Saving and pulling reach the summary by different ways; comparing the whole of it catches a
  // field that only one of them fills.
  EXPECT_EQ(*pulled, *saved);
  EXPECT_EQ(b->store->noteSummaries(), QList<NoteSummary>{*saved});
}

// ---- conflicts -------------------------------------------------------------------------------------------

TEST_F(SyncTest, ConflictingNoteWithoutABaseKeepsServerVersionAndLocalTextAsACopy) {
  const std::vector<std::pair<QString, QString>> locales = {{"en_US", "conflict"}, {"ru_RU", "конфликт"}};
  for (const auto& [locale, word] : locales) {
    SCOPED_TRACE(locale.toStdString());
    SetUp(); // a fresh account per locale
    auto a = device("Desk");
    auto b = device("Laptop");
    const Note note = saveNote(*a, QStringLiteral("base"));
    a->sync();
    b->sync();
    // As a store from before bases were kept: nothing to merge against.
    b->store->database().exec("DELETE FROM item_bases");

    Note fromA = *a->store->note(note.id);
    fromA.title = QStringLiteral("from A");
    a->store->saveNote(fromA);
    a->sync();

    // Pinning the note as well shows that the copy takes over the other fields and not just the
    // text.
    Note fromB = *b->store->note(note.id);
    fromB.title = QStringLiteral("from B");
    fromB.pinned = true;
    b->store->saveNote(fromB);
    b->engine->setLocaleProvider([locale] { return locale; });
    b->sync();

    // The server's version keeps the original id, so other devices see no change of identity; the
    // local edit moves to a note with a new id.
    EXPECT_EQ(b->store->note(note.id)->title, "from A");
    EXPECT_FALSE(b->store->local(note.id)->dirty);
    // Whichever note has another id is the copy; its id is made during the run and cannot be known
    // beforehand.
    std::optional<Note> copy;
    for (const Note& n : b->store->notes())
      if (n.id != note.id) copy = n;
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->title, QStringLiteral("from B (") + word + QStringLiteral(")"));
    EXPECT_TRUE(copy->pinned);
    EXPECT_EQ(copy->createdAt, fromB.createdAt);
    EXPECT_FALSE(b->store->local(copy->id)->dirty) << "the copy goes out in the same run";

    // Shows that the copy reached the service: a now lists it beside the original.
    a->sync();
    EXPECT_EQ(a->store->notes().size(), 2);
  }
}

TEST_F(SyncTest, PulledNoteMeetingALocalEditMadeDuringTheRunIsMergedWithIt) {
  auto a = device("Desk");
  auto b = device("Laptop");
  const Note note = saveNote(*a, QStringLiteral("base"));
  a->sync();
  b->sync();
  Note fromA = *a->store->note(note.id);
  fromA.title = QStringLiteral("base from A");
  a->store->saveNote(fromA);
  a->sync();

  // b has nothing to push; its edit lands while its pull is on the way.
  bool edited = false;
  // The edit is saved once b's pull request is already under way, so b began the run with nothing
  // to push and meets the page with a dirty row.
  proxy_->setHook([&](const ProxiedRequest& r) -> std::optional<QByteArray> {
    if (!edited && r.method == "GET" && r.target.startsWith("/api/v1/sync?")) {
      edited = true;
      Note fromB = *b->store->note(note.id);
      fromB.title = QStringLiteral("B: base");
      b->store->saveNote(fromB);
    }
    return std::nullopt;
  });
  b->sync();
  // If the hook had not matched a request, the checks below would test an ordinary pull.
  ASSERT_TRUE(edited);
  // Against the base title "base", a added words after it and b words before it. The two changes
  // do not overlap, so the merged title holds both.
  EXPECT_EQ(b->store->note(note.id)->title, "B: base from A");
  EXPECT_FALSE(b->store->local(note.id)->dirty) << "the merge went out in the same run";
  a->sync();
  for (SyncDevice* d : {a.get(), b.get()}) {
    EXPECT_EQ(d->store->note(note.id)->title, "B: base from A");
    EXPECT_EQ(d->store->notes().size(), 1) << "no copy";
    EXPECT_FALSE(d->store->local(note.id)->dirty);
  }
}

TEST_F(SyncTest, ServerCopyThisDeviceCannotOpenLosesToTheLocalEditInsteadOfFailingEveryRun) {
  // A stranger's copy of X (another key) is on the service; our X conflicts with it and cannot be opened.
  const VaultCrypto otherKey = VaultCrypto::generate();
  // The stranger is on the same account but seals with another key, so the service stores its
  // items and the other devices cannot open them.
  auto stranger = device("Stranger", true, quickTimings(), &otherKey);
  const Note x = saveNote(*stranger, QStringLiteral("theirs"));
  stranger->sync();

  auto a = device("Desk");
  // The copy keeps the stranger's id. This device sends it as a new item, the service already has
  // a revision for that id, and so the push conflicts.
  Note ours = x;
  ours.title = QStringLiteral("ours");
  a->store->saveNote(ours);
  // A second dirty note in the same run shows that the conflict does not hold up items that have
  // no problem of their own.
  const Note y = saveNote(*a, QStringLiteral("accepted"));
  a->sync();
  EXPECT_FALSE(a->engine->lastError().has_value());
  for (const QString& id : {x.id, y.id}) {
    EXPECT_FALSE(a->store->local(id)->dirty);
    // A revision above 0 means that the service accepted the item and did not merely stop listing
    // it as dirty.
    EXPECT_GT(a->store->local(id)->rev, 0);
  }
  EXPECT_EQ(a->store->note(x.id)->title, "ours");
  EXPECT_EQ(a->store->notes().size(), 2) << "no conflict copy of a copy that could not be read";
}

TEST_F(SyncTest, PulledItemsThatDoNotReadAsTheirKindAreLeftOutAndRecordedWhileTheRestApplies) {
  test::dataDir();
  auto writer = device("Writer", false);
  auto a = device("Desk");
  const Note kept = saveNote(*a, QStringLiteral("kept"));
  a->sync();
  Note edited = *a->store->note(kept.id);
  edited.title = QStringLiteral("edited here");
  a->store->saveNote(edited);
  // Read after the local edit, which leaves the revision as it was. Pushing the broken copy on
  // this base makes it the service's next version, so that a's edit is now one revision behind.
  const qint64 keptRev = a->store->local(kept.id)->rev;

  const QString badNote = newId();
  const QString badTask = newId();
  const QString good = newId();
  // Each has a field of the wrong type: a number where a title belongs, and below it the number 1
  // where `done` must be true or false.
  pushRaw(*writer, *vault_, badNote, "note", Json{{"title", 5}});
  pushRaw(*writer, *vault_, badTask, "task", Json{{"title", "t"}, {"done", 1}});
  pushRaw(*writer, *vault_, kept.id, "note", Json{{"title", 7}}, keptRev); // meets a local edit
  Note goodNote = Note::create();
  goodNote.id = good;
  goodNote.title = QStringLiteral("good");
  pushRaw(*writer, *vault_, good, "note", goodNote.toJson());

  // The first run has to pass over the broken items; the second shows that they cause neither an
  // error nor another copy when the engine comes round again.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    a->sync();
    EXPECT_FALSE(a->engine->lastError().has_value());
    EXPECT_FALSE(a->store->local(badNote).has_value());
    EXPECT_FALSE(a->store->local(badTask).has_value());
    ASSERT_TRUE(a->store->note(good).has_value());
    EXPECT_EQ(a->store->note(good)->title, "good");
    EXPECT_EQ(a->store->note(kept.id)->title, "edited here") << "the local edit wins over a copy that does not read";
    EXPECT_FALSE(a->store->local(kept.id)->dirty);
    EXPECT_EQ(a->store->notes().size(), 2) << "no conflict copy, however many runs";
  }
  // Compared with what the service itself reports for a pull from the start, so `since` has gone
  // past the broken items and they are not fetched again.
  EXPECT_EQ(a->since(), QString::number(awaitTask(writer->api().pull(0)).rev)) << "since moved past the page";
  const QString log = logText();
  for (const QString& id : {badNote, badTask, kept.id})
    EXPECT_TRUE(log.contains(id)) << id.toStdString();
}

// Tasks and folders have separate store calls and name their text differently; these functions
// hide that, so one test body covers both.
struct KindCase {
  const char* name;
  std::function<QString(LocalStore&)> create;                       // returns the id
  std::function<void(LocalStore&, const QString&, QString)> rename; // a local edit
  std::function<QString(LocalStore&, const QString&)> title;
};

// An id that is not found makes rename do nothing and title return an empty string, so a lost item
// shows up as a failed comparison.
std::vector<KindCase> kindCases() {
  return {
      {"task",
       [](LocalStore& s) {
         Task t;
         t.id = newId();
         t.title = QStringLiteral("base");
         t.createdAt = t.updatedAt = Timestamp::now();
         s.saveTask(t);
         return t.id;
       },
       [](LocalStore& s, const QString& id, QString title) {
         for (Task t : s.tasks())
           if (t.id == id) {
             t.title = title;
             s.saveTask(t);
           }
       },
       [](LocalStore& s, const QString& id) {
         for (const Task& t : s.tasks())
           if (t.id == id) return t.title;
         return QString();
       }},
      {"folder",
       [](LocalStore& s) {
         Folder f;
         f.id = newId();
         f.name = QStringLiteral("base");
         s.saveFolder(f);
         return f.id;
       },
       [](LocalStore& s, const QString& id, QString title) {
         for (Folder f : s.folders())
           if (f.id == id) {
             f.name = title;
             s.saveFolder(f);
           }
       },
       [](LocalStore& s, const QString& id) {
         for (const Folder& f : s.folders())
           if (f.id == id) return f.name;
         return QString();
       }},
  };
}

TEST_F(SyncTest, TaskOrFolderRenamedOnBothSidesKeepsTheServersName) {
  for (const KindCase& c : kindCases()) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto a = device("Desk");
    auto b = device("Laptop");
    const QString id = c.create(*a->store);
    a->sync();
    b->sync();
    c.rename(*a->store, id, QStringLiteral("from A"));
    // a's name is on the service before b pushes, which makes it the server's value in b's merge.
    a->sync();
    c.rename(*b->store, id, QStringLiteral("from B"));
    b->sync();

    EXPECT_EQ(c.title(*b->store, id), "from A");
    EXPECT_FALSE(b->store->local(id)->dirty);
    EXPECT_EQ(b->store->notes().size(), 0) << "no conflict copy for a " << c.name;
    a->sync();
    EXPECT_EQ(c.title(*a->store, id), "from A");
  }
}

TEST_F(SyncTest, DeletionAgainstEditKeepsTheLocalSide) {
  struct Case {
    const char* name;
    bool remoteDeletes; // else the remote edits and the local side deletes
  };
  // In both cases a is the remote side and syncs first, and b is the local side whose change must
  // win: its deletion removes the edited note everywhere, and its edit brings the deleted note
  // back.
  for (const Case c : {Case{"local deletion vs remote edit", false}, Case{"remote deletion vs local edit", true}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto a = device("Desk");
    auto b = device("Laptop");
    const Note note = saveNote(*a, QStringLiteral("base"));
    a->sync();
    b->sync();

    if (c.remoteDeletes) {
      a->store->deleteForever(note.id, ItemKind::note);
    } else {
      Note edited = *a->store->note(note.id);
      edited.title = QStringLiteral("edited remotely");
      a->store->saveNote(edited);
    }
    a->sync();
    if (c.remoteDeletes) {
      Note edited = *b->store->note(note.id);
      edited.title = QStringLiteral("edited locally");
      b->store->saveNote(edited);
    } else {
      b->store->deleteForever(note.id, ItemKind::note);
    }
    b->sync();
    a->sync();

    // The store still has a record under this id after deleteForever(); it carries the deletion to
    // the service and has to come clean like an edit.
    EXPECT_FALSE(b->store->local(note.id)->dirty);
    if (c.remoteDeletes) {
      ASSERT_TRUE(a->store->note(note.id).has_value());
      EXPECT_EQ(a->store->note(note.id)->title, "edited locally");
      EXPECT_EQ(b->store->note(note.id)->title, "edited locally");
    } else {
      EXPECT_FALSE(a->store->note(note.id).has_value());
      EXPECT_FALSE(b->store->note(note.id).has_value());
    }
    // The surviving edit leaves one note and the surviving deletion none; a conflict copy would
    // add one to either.
    EXPECT_EQ(b->store->notes().size(), c.remoteDeletes ? 1 : 0) << "no conflict copy";
  }
}

// ---- pulling ---------------------------------------------------------------------------------------------

TEST_F(SyncTest, ItemThatFailsToOpenIsSkippedAndSinceStillAdvances) {
  const VaultCrypto otherKey = VaultCrypto::generate();
  auto stranger = device("Stranger", true, quickTimings(), &otherKey);
  const Note unreadable = saveNote(*stranger, QStringLiteral("sealed with another key"));
  stranger->sync();

  auto a = device("Desk");
  a->sync();
  EXPECT_FALSE(a->engine->lastError().has_value());
  EXPECT_FALSE(a->store->local(unreadable.id).has_value());
  // Equal to the revision of the device that wrote the item, so the unreadable item was counted as
  // passed.
  EXPECT_EQ(a->since(), stranger->since());

  // Both devices use the same proxy, so the earlier pulls are counted first. The next pull must
  // ask for what follows the unreadable item and not fetch it again on each run.
  const auto pullsBefore = proxy_->requestsTo("GET", "/api/v1/sync").size();
  a->sync();
  const auto pulls = proxy_->requestsTo("GET", "/api/v1/sync");
  ASSERT_EQ(pulls.size(), pullsBefore + 1);
  EXPECT_EQ(pulls.back().target, "/api/v1/sync?since=" + a->since()->toUtf8());
}

TEST_F(SyncTest, ItemOfAnUnknownKindIsLeftOutButAPageOfTheWrongShapeAppliesNothing) {
  auto a = device("Desk");
  const QString goodId = newId();
  Json good = Json::object();
  good["id"] = goodId.toStdString();
  good["kind"] = "note";
  good["rev"] = 1;
  // A valid note under the account's own key. It would be applied if a page were taken item by
  // item, so its absence after the first broken page shows that the page is checked as a whole
  // beforehand.
  good["ciphertext"] = vault_->sealItem(goodId, "note", Note::create().toJson()).toStdString();
  good["deleted"] = false;
  // Everything but the id, kind and revision is copied from the good item, and the revision is the
  // higher of the two, so `since` must go past an item that was left out.
  Json unknown = good;
  unknown["id"] = newId().toStdString();
  unknown["kind"] = "widget";
  unknown["rev"] = 2;

  struct Case {
    const char* name;
    QByteArray page;
  };
  const std::vector<Case> cases = {
      {"rev is text",
       QByteArray::fromStdString(Json{{"items", Json::array({good})}, {"rev", "2"}, {"more", false}}.dump())},
      {"item without id",
       R"({"items":[{"kind":"note","rev":1,"ciphertext":null,"deleted":true}],"rev":1,"more":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proxy_->setHook([&](const ProxiedRequest& r) -> std::optional<QByteArray> {
      if (r.method == "GET" && r.target.startsWith("/api/v1/sync?")) return ServiceProxy::response(200, c.page);
      return std::nullopt;
    });
    // An unreadable page is the service's fault: recorded like any other service failure, not thrown.
    a->sync();
    ASSERT_TRUE(a->engine->lastError().has_value());
    EXPECT_EQ(a->engine->lastError()->code(), "BAD_RESPONSE");
    EXPECT_FALSE(a->engine->syncing());
    EXPECT_FALSE(a->store->local(goodId).has_value());
    // `since` stays unset, so the next run asks for the same page again and nothing on it is
    // missed.
    EXPECT_FALSE(a->since().has_value());
  }

  const QByteArray withUnknown =
      QByteArray::fromStdString(Json{{"items", Json::array({good, unknown})}, {"rev", 2}, {"more", false}}.dump());
  proxy_->setHook([&](const ProxiedRequest& r) -> std::optional<QByteArray> {
    // Only the pull from 0 gets this page; `more` is false, so the run has nothing further to ask
    // for.
    if (r.method == "GET" && r.target == "/api/v1/sync?since=0") return ServiceProxy::response(200, withUnknown);
    return std::nullopt;
  });
  a->sync();
  EXPECT_FALSE(a->engine->lastError().has_value());
  EXPECT_TRUE(a->store->local(goodId).has_value());
  EXPECT_FALSE(a->store->local(QString::fromStdString(unknown["id"].get<std::string>())).has_value());
  EXPECT_EQ(a->since(), "2");
}

TEST_F(SyncTest, SinceAheadOfTheServiceStartsThePullOver) {
  auto other = device("Laptop");
  const Note note = saveNote(*other, QStringLiteral("on the service"));
  other->sync();

  auto a = device("Desk");
  // This device pulled up to revision 1000 before the service lost its newest commits.
  a->store->setMeta(QStringLiteral("since"), QStringLiteral("1000"));
  a->sync();
  EXPECT_FALSE(a->engine->lastError().has_value());
  ASSERT_TRUE(a->store->note(note.id).has_value());
  EXPECT_EQ(a->store->note(note.id)->title, "on the service");
  // `since` comes down from 1000 to the service's own revision, or the same mismatch would arise
  // at the next run.
  EXPECT_EQ(a->since(), other->since());
}

// ---- the live channel ------------------------------------------------------------------------------------

TEST_F(SyncTest, OversizedLiveMessageDropsTheChannelWhichThenReconnects) {
  auto a = device("Desk");
  int reconnects = 0;
  QObject::connect(a->engine.get(), &SyncEngine::reconnectScheduled, [&](int) { ++reconnects; });
  a->engine->start();
  // The proxy must have registered the connection too, because the text below is sent from its
  // side.
  ASSERT_TRUE(spinUntil([&] { return a->engine->liveConnected() && proxy_->liveConnections() == 1; }));

  // The padding alone is as long as the limit, so the text around it takes the message over. It is
  // otherwise a valid event with revision 0, so only its size can be the reason for the drop.
  proxy_->sendLiveText(R"({"event":"sync","rev":0,"pad":")" + QByteArray(LiveChannel::kMaxMessageBytes, 'x') + "\"}");
  EXPECT_TRUE(spinUntil([&] { return reconnects == 1; })) << "the channel was dropped";
  EXPECT_TRUE(spinUntil([&] { return a->engine->liveConnected(); })) << "and came back";
  // Cleared so that the list holds only what the new connection delivers.
  a->events.clear();
  proxy_->sendLiveText(R"({"event":"handover"})");
  EXPECT_TRUE(spinUntil([&] { return a->events == QStringList{"handover"}; }));
}

TEST_F(SyncTest, LiveEventsArePublishedAndOnlyANewerSyncRevisionStartsARun) {
  // One item on the service makes `since` 1, which keeps "at since" (1), "below since" (0) and
  // "above since" (2) apart.
  auto other = device("Laptop");
  saveNote(*other, QStringLiteral("one"));
  other->sync();

  auto a = device("Desk");
  a->engine->start();
  ASSERT_TRUE(spinUntil([&] { return a->engine->liveConnected() && !a->engine->syncing() && a->since(); }));
  ASSERT_TRUE(spinUntil([&] { return proxy_->liveConnections() == 1; }));
  const qint64 since = a->since()->toLongLong();

  struct Case {
    const char* name;
    QByteArray frame;
    bool runs;
    QStringList events;
  };
  // The frame that starts a run comes last, so the cases before it are not measured while a run is
  // going on.
  const std::vector<Case> cases = {
      {"sync at since", R"({"event":"sync","rev":)" + QByteArray::number(since) + "}", false, {"sync"}},
      {"sync below since", R"({"event":"sync","rev":0})", false, {"sync"}},
      {"sync without rev", R"({"event":"sync"})", false, {"sync"}},
      {"handover", R"({"event":"handover"})", false, {"handover"}},
      {"not json", "hello", false, {}},
      {"not an object", "[1,2]", false, {}},
      {"event not text", R"({"event":5})", false, {}},
      {"sync above since", R"({"event":"sync","rev":)" + QByteArray::number(since + 1) + "}", true, {"sync"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int runsBefore = a->runs;
    a->events.clear();
    proxy_->sendLiveText(c.frame);
    if (c.runs) {
      EXPECT_TRUE(spinUntil([&] { return a->runs == runsBefore + 1 && !a->engine->syncing(); }));
    } else {
      // There is no event to wait for when nothing should happen, so the loop runs for a fixed
      // time and the count is compared.
      spinFor(std::chrono::milliseconds(200));
      EXPECT_EQ(a->runs, runsBefore);
    }
    EXPECT_EQ(a->events, c.events);
  }
}

// ---- failures --------------------------------------------------------------------------------------------

TEST_F(SyncTest, ServiceErrorIsRecordedAsOnlineError) {
  auto a = device("Desk");
  // The body is HTML and holds no error object, so the code and message have to come from the
  // status alone: INTERNAL and "HTTP 500".
  proxy_->setHook([](const ProxiedRequest& r) -> std::optional<QByteArray> {
    if (r.target.startsWith("/api/v1/sync?"))
      return ServiceProxy::response(500, "<html><body>Internal Server Error</body></html>", "text/html");
    return std::nullopt;
  });
  a->sync();
  ASSERT_TRUE(a->engine->lastError().has_value());
  EXPECT_EQ(a->engine->lastError()->code(), "INTERNAL");
  EXPECT_EQ(a->engine->lastError()->message(), "HTTP 500");
  EXPECT_EQ(a->engine->lastError()->status(), 500);
  // An error answer is still an answer, so the engine counts as online; only a failure to reach
  // the service makes it offline.
  EXPECT_TRUE(a->engine->online());
  // The time of the last sync is set by a run that succeeds, and there has been none yet.
  EXPECT_FALSE(a->engine->lastSyncAt().has_value());

  proxy_->setHook({});
  a->sync();
  EXPECT_FALSE(a->engine->lastError().has_value());
  EXPECT_TRUE(a->engine->lastSyncAt().has_value());
}

TEST_F(SyncTest, UnauthorizedCallsBackOncePerRequestButNotForTheSignInExchange) {
  auto a = device("Desk");
  auto b = device("Laptop");
  a->sync();
  int calls = 0;
  a->api().setOnUnauthorized([&calls] { ++calls; });
  awaitTask(b->api().removeDevice(a->signedIn.auth.deviceId));

  a->sync();
  ASSERT_TRUE(a->engine->lastError().has_value());
  EXPECT_EQ(a->engine->lastError()->status(), 401);
  EXPECT_TRUE(a->engine->online());
  EXPECT_EQ(calls, 1);
  a->sync();
  EXPECT_EQ(calls, 2);

  try {
    awaitTask(a->api().authWithVelmoId("Desk", "not-a-token", VaultCrypto::publicKeyOf(VaultCrypto::newDeviceKeyPair()),
                                       "linux"));
    ADD_FAILURE() << "a bogus identity token was accepted";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status(), 401);
  }
  EXPECT_EQ(calls, 2) << "the sign-in exchange never calls back";
}

TEST_F(SyncTest, OfflineKeepsLocalChangesAndAStalledServiceTimesOut) {
  // A service of its own, because it is stopped and frozen here. It is declared before the
  // devices, so it outlives them.
  TestService own(QStringLiteral(VELMO_SERVICE_BIN));
  auto a = device("Desk", false, quickTimings(), nullptr, &own);
  // Short, so that the frozen service below is given up on quickly.
  a->api().setResponseStartLimit(std::chrono::milliseconds(300));
  const Note note = saveNote(*a, QStringLiteral("written offline"));

  own.stop();
  a->sync();
  ASSERT_TRUE(a->engine->lastError().has_value());
  EXPECT_TRUE(a->engine->lastError()->isNetwork());
  // Status 0 means that no HTTP answer came at all.
  EXPECT_EQ(a->engine->lastError()->status(), 0);
  EXPECT_FALSE(a->engine->online());
  EXPECT_TRUE(a->store->local(note.id)->dirty);

  own.start();
  // Unlike a stopped service, a frozen one still has its connections accepted by the kernel, so
  // the request fails by the limit on waiting for an answer and reports "timeout".
  own.suspend();
  a->sync();
  ASSERT_TRUE(a->engine->lastError().has_value());
  EXPECT_EQ(a->engine->lastError()->code(), "NETWORK");
  EXPECT_EQ(a->engine->lastError()->message(), "timeout");
  EXPECT_FALSE(a->engine->online());
  EXPECT_TRUE(a->store->local(note.id)->dirty);

  own.resume();
  // The usual limit is restored first, because a service that has just been woken may need more
  // than 300 ms.
  a->api().setResponseStartLimit(NotesApi::kResponseStartLimit);
  a->sync();
  EXPECT_FALSE(a->engine->lastError().has_value());
  EXPECT_TRUE(a->engine->online());
  EXPECT_FALSE(a->store->local(note.id)->dirty);
  // A second device reads the note back, which shows that it was stored and not only marked clean
  // on the first.
  auto b = device("Laptop", false, quickTimings(), nullptr, &own);
  b->sync();
  EXPECT_EQ(b->store->note(note.id)->title, "written offline");
}

TEST_F(SyncTest, ServiceGoingAwayUnderAnOpenChannelShowsOfflineAndItsReturnShowsSynced) {
  TestService own(QStringLiteral(VELMO_SERVICE_BIN));
  auto a = device("Desk", false, quickTimings(), nullptr, &own);
  a->engine->start();
  ASSERT_TRUE(
      spinUntil([&] { return a->engine->liveConnected() && !a->engine->syncing() && a->engine->lastSyncAt(); }));
  const int runs = a->runs;

  // No local change and no timer: only the dropped channel can tell the engine.
  own.stop();
  // The number of runs is compared with the one taken before the stop, because the state is idle
  // both before and after the run that the drop starts.
  ASSERT_TRUE(spinUntil([&] { return a->runs > runs && !a->engine->syncing(); }, std::chrono::seconds(5)));
  ASSERT_TRUE(a->engine->lastError().has_value());
  EXPECT_TRUE(a->engine->lastError()->isNetwork());
  EXPECT_FALSE(a->engine->online());

  own.start();
  // The service returns on the same port, so the reconnecting channel finds it, and a run clears
  // the error without any call from the test.
  EXPECT_TRUE(spinUntil([&] { return a->engine->liveConnected() && !a->engine->syncing() && !a->engine->lastError(); },
                        std::chrono::seconds(10)));
  EXPECT_TRUE(a->engine->online());
}

TEST_F(SyncTest, ServiceLeavingRightAfterItsChannelDroppedShowsOfflineWithoutWaitingForTheTimer) {
  // A service that shuts down gracefully closes the live channel first and may still answer the run that the
  // drop starts; only the failing reconnects then tell that it is gone (the periodic run is an hour away here).
  auto a = device("Desk");
  a->engine->start();
  ASSERT_TRUE(
      spinUntil([&] { return a->engine->liveConnected() && !a->engine->syncing() && a->engine->lastSyncAt(); }));
  const int runs = a->runs;

  // Cuts the live channel but still lets ordinary requests through, as a service does that is in
  // the middle of shutting down.
  proxy_->setAdmit(ServiceProxy::Admit::plainRequests);
  ASSERT_TRUE(spinUntil([&] { return a->runs > runs && !a->engine->syncing(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(a->engine->online()) << "the service still answered";

  proxy_->setAdmit(ServiceProxy::Admit::nothing);
  // From here no run is due, so the state can change only because reconnecting fails.
  EXPECT_TRUE(spinUntil([&] { return !a->engine->online() && !a->engine->syncing(); }, std::chrono::seconds(5)));
  ASSERT_TRUE(a->engine->lastError().has_value());
  EXPECT_TRUE(a->engine->lastError()->isNetwork());

  const int offlineRuns = a->runs;
  // Reconnects go on failing during this time. If each started a run, an offline device would keep
  // sending requests that cannot succeed.
  spinFor(std::chrono::milliseconds(1500));
  EXPECT_EQ(a->runs, offlineRuns) << "failing reconnects while offline start no runs";

  proxy_->setAdmit(ServiceProxy::Admit::everything);
  EXPECT_TRUE(spinUntil([&] { return a->engine->liveConnected() && !a->engine->syncing() && a->engine->online(); },
                        std::chrono::seconds(10)));
}

// ---- scheduling ------------------------------------------------------------------------------------------

TEST_F(SyncTest, ChangesWithinTheDebounceWindowGiveOneRun) {
  SyncTimings timings = quickTimings();
  timings.debounce = std::chrono::milliseconds(300);
  auto a = device("Desk", true, timings);
  // Five changes 20 ms apart take about 100 ms, well within the window of 300 ms, so no run may
  // have started by the check after the loop.
  for (int i = 0; i < 5; ++i) {
    saveNote(*a, QStringLiteral("n%1").arg(i));
    a->engine->schedule();
    spinFor(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(a->runs, 0);
  ASSERT_TRUE(spinUntil([&] { return a->runs == 1 && !a->engine->syncing(); }));
  // Waits out another full window, in which a second run left over from one of the calls would
  // show.
  spinFor(std::chrono::milliseconds(300));
  EXPECT_EQ(a->runs, 1);
  EXPECT_TRUE(a->store->dirtyItems(10).isEmpty());
}

TEST_F(SyncTest, SyncNowDuringARunAddsOnePassAndEveryCallerSeesTheSameEnd) {
  auto a = device("Desk");
  // The run starts at the call and not when the task is awaited, so the engine is already syncing
  // on the next line.
  auto first = a->engine->syncNow();
  ASSERT_TRUE(a->engine->syncing());
  // A change made after the run has read the store would be missed, so a call during a run asks
  // for another pass. The third call finds that pass already asked for and adds none.
  auto second = a->engine->syncNow();
  auto third = a->engine->syncNow();
  EXPECT_FALSE(second.isReady());
  awaitTask(std::move(first));
  // The waiters resume on the same end of the run as the first caller, before control comes back here.
  EXPECT_TRUE(second.isReady());
  EXPECT_TRUE(third.isReady());
  EXPECT_FALSE(a->engine->syncing());
  // Both passes belong to one run, so its end is signalled once.
  EXPECT_EQ(a->runs, 1);
  EXPECT_EQ(proxy_->requestsTo("GET", "/api/v1/sync?").size(), 2u) << "one extra pass, not two";
}

TEST_F(SyncTest, EngineDestroyedDuringARunLeavesTheRunHarmless) {
  TestService own(QStringLiteral(VELMO_SERVICE_BIN));
  auto a = device("Desk", false, quickTimings(), nullptr, &own);
  saveNote(*a, QStringLiteral("in flight"));
  own.suspend(); // the push waits for an answer
  auto run = a->engine->syncNow();
  // Gives the push time to leave, so that the engine is destroyed while it waits for an answer and
  // not before it has sent anything.
  spinFor(std::chrono::milliseconds(200));
  ASSERT_TRUE(a->engine->syncing());
  a->engine.reset();
  // Whoever waits for the run is released rather than left suspended for good (its frame would leak).
  EXPECT_TRUE(spinUntil([&] { return run.isReady(); }, std::chrono::seconds(2)));
  own.resume();
  // The push answer arrives for an engine that is gone; nothing may touch it or the store.
  spinFor(std::chrono::milliseconds(500));
  // The row stays dirty although the service may have taken the push; it is simply sent again by a
  // later engine, whereas marking it clean here would need the engine that is gone.
  EXPECT_EQ(a->store->dirtyItems(10).size(), 1) << "nothing was recorded after the engine went away";
}

TEST_F(SyncTest, PeriodicRunsFollowStartAndStop) {
  SyncTimings timings = quickTimings();
  timings.periodic = std::chrono::milliseconds(150);
  auto a = device("Desk", true, timings);
  EXPECT_FALSE(a->engine->periodicActive());
  a->engine->start();
  EXPECT_TRUE(a->engine->periodicActive());
  // No change is made and no run is asked for, so reaching three runs needs the timer.
  ASSERT_TRUE(spinUntil([&] { return a->runs >= 3; }, std::chrono::seconds(5)));

  awaitTask(a->engine->stop());
  EXPECT_FALSE(a->engine->periodicActive());
  // Waits for a run that may still be ending, so that it is not counted as one started after the
  // stop.
  spinUntil([&] { return !a->engine->syncing(); });
  const int runs = a->runs;
  // More than three periods of 150 ms, time enough for a timer still running to show itself.
  spinFor(std::chrono::milliseconds(500));
  EXPECT_EQ(a->runs, runs);
  EXPECT_FALSE(a->engine->liveConnected());

  // A stopped engine can be started again and gets back both its timer and its channel.
  a->engine->start();
  EXPECT_TRUE(a->engine->periodicActive());
  EXPECT_TRUE(spinUntil([&] { return a->engine->liveConnected(); }));
}

TEST_F(SyncTest, ReconnectWaitsDoubleUpToSixtyAndResetAfterAConnection) {
  TestService own(QStringLiteral(VELMO_SERVICE_BIN));
  auto a = device("Desk", false, quickTimings(), nullptr, &own);
  std::vector<int> waits;
  QObject::connect(a->engine.get(), &SyncEngine::reconnectScheduled,
                   [&waits](int seconds) { waits.push_back(seconds); });

  // Stopped before the engine starts, so the very first connection fails and the list begins with
  // the first wait.
  own.stop();
  a->engine->start();
  // 1+2+4+8+16+32+60+60 units of 20 ms: about 3.7 s.
  ASSERT_TRUE(spinUntil([&] { return waits.size() >= 8; }, std::chrono::seconds(15)));
  // Each wait doubles the one before; after 32 the next would be 64 and is held at 60. The signal
  // reports the step in seconds although the test's timings make each unit far shorter.
  EXPECT_EQ(std::vector<int>(waits.begin(), waits.begin() + 8), (std::vector<int>{1, 2, 4, 8, 16, 32, 60, 60}));

  own.start();
  ASSERT_TRUE(spinUntil([&] { return a->engine->liveConnected(); }, std::chrono::seconds(15)));
  // Cleared while connected, so the first entry afterwards is the wait that follows the new drop:
  // 1 and not another 60.
  waits.clear();
  own.stop();
  ASSERT_TRUE(spinUntil([&] { return !waits.empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(waits.front(), 1);

  awaitTask(a->engine->stop());
  // The service is still down, so only stop() can keep further waits from being added. The 400 ms
  // below are 20 units, enough for several of the short first waits.
  const auto seen = waits.size();
  spinFor(std::chrono::milliseconds(400));
  EXPECT_EQ(waits.size(), seen) << "no reconnect after stop";
}

} // namespace
} // namespace velmo::test

namespace velmo::test {
namespace {

// A service that refuses for now with a wait (a quota past, here) holds the runs timers and changes would start until
// that wait is over; a run asked for directly still goes.
TEST_F(SyncTest, ARefusalWithRetryAfterHoldsScheduledRunsButNotAnAskedOne) {
  TestService strict(QStringLiteral(VELMO_SERVICE_BIN), {QStringLiteral("--quota-items"), QStringLiteral("1")});
  auto desk = device(QStringLiteral("Desk"), false, quickTimings(), nullptr, &strict);
  saveNote(*desk, QStringLiteral("one"));
  saveNote(*desk, QStringLiteral("two"));
  desk->sync();
  ASSERT_TRUE(desk->engine->lastError().has_value());
  EXPECT_EQ(desk->engine->lastError()->status(), 429);
  ASSERT_TRUE(desk->engine->lastError()->retryAfter().has_value());
  EXPECT_GT(desk->engine->lastError()->retryAfter()->count(), 0);
  const int runs = desk->runs;

  saveNote(*desk, QStringLiteral("three"));
  desk->engine->schedule();
  spinFor(std::chrono::milliseconds(600)); // several debounce windows
  EXPECT_EQ(desk->runs, runs) << "no run while the service asked to wait";

  desk->sync();
  EXPECT_EQ(desk->runs, runs + 1);
}

} // namespace
} // namespace velmo::test

namespace velmo::test {
namespace {

TEST(LiveChannelRefusal, TheWaitIsTakenFromA429Or503WithRetryAfterInSecondsAndBounded) {
  const struct {
    const char* head;
    std::optional<int> wait;
  } cases[] = {
      {"HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\nRetry-After: 30", 30},
      {"HTTP/1.1 503 Service Unavailable\r\nretry-after:2", 2},
      {"HTTP/1.1 429 Too Many Requests\r\nRetry-After: 86400", LiveChannel::kMaxRefusalWaitSeconds},
      {"HTTP/1.1 429 Too Many Requests\r\nContent-Length: 0", std::nullopt},
      {"HTTP/1.1 503 Service Unavailable\r\nRetry-After: Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
      {"HTTP/1.1 401 Unauthorized\r\nRetry-After: 5", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LiveChannel::refusalWaitSeconds(QByteArray(c.head)), c.wait) << c.head;
}

// The service holds one channel per account here and refuses a second with 429 and a wait: the second device's
// channel waits that long before it asks again, instead of its ordinary 1, 2, 4 … seconds.
TEST_F(SyncTest, ARefusedLiveChannelWaitsAsLongAsTheServiceAsks) {
  TestService capped(QStringLiteral(VELMO_SERVICE_BIN),
                     {QStringLiteral("--max-channels-per-account"), QStringLiteral("1")});
  auto desk = device(QStringLiteral("Desk"), false, quickTimings(), nullptr, &capped);
  auto laptop = device(QStringLiteral("Laptop"), false, quickTimings(), nullptr, &capped);
  desk->engine->start();
  ASSERT_TRUE(spinUntil([&] { return desk->engine->liveConnected(); }));

  std::vector<int> waits;
  QObject::connect(laptop->engine.get(), &SyncEngine::reconnectScheduled,
                   [&waits](int seconds) { waits.push_back(seconds); });
  laptop->engine->start();
  ASSERT_TRUE(spinUntil([&] { return waits.size() >= 2; }, std::chrono::seconds(15)));
  EXPECT_EQ(waits[0], 30) << "the service's Retry-After";
  EXPECT_EQ(waits[1], 30);
  EXPECT_FALSE(laptop->engine->liveConnected());

  // Once the slot is free the next attempt gets in.
  awaitTask(desk->engine->stop());
  ASSERT_TRUE(spinUntil([&] { return laptop->engine->liveConnected(); }, std::chrono::seconds(15)));
  awaitTask(laptop->engine->stop());
}

} // namespace
} // namespace velmo::test
