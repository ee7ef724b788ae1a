/*
 * Lets several devices change the same items while apart and checks that syncing joins the changes
 * in place, without a second copy of a note. Small helpers build a document from a list of texts
 * and read it back, so that a test can state the expected merge as plain strings. The order of the
 * sync() calls decides the roles: the device that pushes first supplies the server's version, and
 * the next one merges its own edits into it and pushes the result. The last test repeats this at
 * random with three devices and checks that every typed word survives.
 */
#include "core/system/app_log.h"
#include "integration/sync/sync_fixture.h"
#include "unit/system/test_data_dir.h"

#include <QFile>
#include <random>
#include <set>
#include <sstream>

namespace velmo::test {
namespace {

// Json::array is spelled out because nlohmann's brace syntax could read a nested list as an
// object; the delta has to be an array, here with a single run.
Json paragraph(const std::string& type, const std::string& text) {
  return Json{{"type", type}, {"data", Json{{"delta", Json::array({Json{{"insert", text}}})}}}};
}

// The first text becomes a heading and the others paragraphs, so {"T", "a"} gives a heading T
// followed by a paragraph a.
Json documentOf(const std::vector<std::string>& texts) {
  Json children = Json::array();
  for (std::size_t i = 0; i < texts.size(); ++i)
    children.push_back(paragraph(i == 0 ? "heading" : "paragraph", texts[i]));
  return Json{{"document", Json{{"type", "page"}, {"children", std::move(children)}}}};
}

// Joins the runs of each block, so a text split by formatting, such as a quote with a bold start,
// compares as one string. The note is const, and operator[] on a const Json adds no missing keys,
// so each block must have data.delta.
std::vector<std::string> textsOf(const Note& note) {
  std::vector<std::string> texts;
  for (const Json& block : note.doc["document"]["children"]) {
    std::string text;
    for (const Json& run : block["data"]["delta"])
      text += run["insert"].get<std::string>();
    texts.push_back(text);
  }
  return texts;
}

// Replaces the whole document but leaves the title and other fields as stored, so only blocks can
// clash in the merge. The note must already be in the store.
void edit(SyncDevice& d, const QString& id, const std::vector<std::string>& texts) {
  Note note = *d.store->note(id);
  note.doc = documentOf(texts);
  d.store->saveNote(note);
}

// An unreadable log comes back as empty text, which would satisfy a check that something is
// absent. Such a check needs one beside it that something is present.
QString logText() {
  QFile log(AppLog::file());
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

class MergeSyncTest : public SyncTest {
protected:
  // A note both devices hold, synced.
  QString sharedNote(SyncDevice& a, SyncDevice& b) {
    Note note = Note::create();
    note.title = QStringLiteral("Secret plan Zebra");
    note.doc = documentOf({"Secret plan Zebra", "first", "last paragraph"});
    a.store->saveNote(note);
    // The order matters: a has to push before b can pull the note. Afterwards both hold the same
    // revision, the base for later merges.
    a.sync();
    b.sync();
    return note.id;
  }

  void goOffline() { proxy_->setAdmit(ServiceProxy::Admit::nothing); }
  void comeBack() { proxy_->setAdmit(ServiceProxy::Admit::everything); }
};

TEST_F(MergeSyncTest, OfflineEditsOfOneNoteOnTwoDevicesBothSurviveInOneNoteWhicheverPushesFirst) {
  // gtest has already called SetUp() once; calling it again in each round gives a fresh account,
  // so the note of the first round is not counted in the second.
  for (const bool laptopFirst : {false, true}) {
    SCOPED_TRACE(laptopFirst ? "laptop pushes first" : "desk pushes first");
    SetUp();
    auto a = device("Desk");
    auto b = device("Laptop");
    const QString id = sharedNote(*a, *b);
    int mergedNotices = 0;
    for (SyncDevice* d : {a.get(), b.get()})
      QObject::connect(d->engine.get(), &SyncEngine::noteMerged, [&](const QString& merged, int conflicts) {
        EXPECT_EQ(merged, id);
        EXPECT_EQ(conflicts, 0);
        ++mergedNotices;
      });

    goOffline();
    edit(*a, id, {"A-edit Secret plan Zebra", "first", "last paragraph"});
    edit(*b, id, {"Secret plan Zebra", "first", "last paragraph B-edit"});
    // Both runs fail and leave the edits local. When the network returns, each device has an edit
    // based on the shared revision and has not seen the other's.
    a->sync();
    b->sync();
    ASSERT_TRUE(a->engine->lastError() && a->engine->lastError()->isNetwork());
    comeBack();

    SyncDevice& first = laptopFirst ? *b : *a;
    SyncDevice& second = laptopFirst ? *a : *b;
    // The first push is accepted on the shared base. The second device's base is then out of date,
    // so it merges and pushes the result, and the first needs another run to fetch that.
    first.sync();
    second.sync();
    first.sync();

    const std::vector<std::string> both = {"A-edit Secret plan Zebra", "first", "last paragraph B-edit"};
    for (SyncDevice* d : {a.get(), b.get()}) {
      EXPECT_FALSE(d->engine->lastError().has_value());
      ASSERT_EQ(d->store->notes().size(), 1) << "no copy";
      EXPECT_EQ(textsOf(*d->store->note(id)), both);
      EXPECT_FALSE(d->store->local(id)->dirty);
      EXPECT_EQ(d->store->local(id)->rev, a->store->local(id)->rev);
    }
    EXPECT_EQ(mergedNotices, 1) << "the device that pushed second merged";
    EXPECT_EQ(second.engine->lastRunMerges().notes, 1);
    EXPECT_EQ(second.engine->lastRunMerges().conflicts, 0);
    // lastRunMerges() must outlive runs that change nothing, or its message would vanish at the
    // next idle run. The edit below makes a run with something to push, which resets the count to
    // 0.
    second.sync();
    EXPECT_EQ(second.engine->lastRunMerges().notes, 1) << "a run that changed nothing forgot the merge";
    edit(second, id, {"A-edit Secret plan Zebra", "first", "last paragraph B-edit!"});
    second.sync();
    EXPECT_EQ(second.engine->lastRunMerges().notes, 0) << "a run that pushed an edit kept an older merge";
  }
}

TEST_F(MergeSyncTest, SameWordsChangedTwoWaysKeepTheServersTextInPlaceAndThisDevicesTextQuotedAfterIt) {
  auto a = device("Desk");
  auto b = device("Laptop");
  const QString id = sharedNote(*a, *b);
  // a pushes first, so "section" is the server's word and "chapter" is the one that ends up in the
  // quote.
  edit(*a, id, {"Secret plan Zebra", "first", "last section"});
  a->sync();
  edit(*b, id, {"Secret plan Zebra", "first", "last chapter"});
  std::optional<int> notice;
  QObject::connect(b->engine.get(), &SyncEngine::noteMerged,
                   [&](const QString&, int conflicts) { notice = conflicts; });
  // b does the merging and writes the label "This device:" into the note, so its language must be
  // fixed before its run. a only pulls the finished text.
  b->engine->setLocaleProvider([] { return QStringLiteral("en"); });
  b->sync();
  a->sync();

  ASSERT_EQ(notice, 1);
  for (SyncDevice* d : {a.get(), b.get()}) {
    ASSERT_EQ(d->store->notes().size(), 1) << "no copy";
    EXPECT_EQ(textsOf(*d->store->note(id)),
              (std::vector<std::string>{"Secret plan Zebra", "first", "last section", "This device: last chapter"}));
  }
  // Index 3 is the block right after the paragraph at index 2 that both sides changed.
  const Json quote = b->store->note(id)->doc["document"]["children"][3];
  EXPECT_EQ(quote["type"], "quote");
  EXPECT_EQ(quote["data"]["delta"][0]["attributes"]["bold"], true);
}

TEST_F(MergeSyncTest, TasksAndFoldersMergeFieldByFieldAndAFieldChangedTwiceKeepsTheServersValue) {
  test::dataDir();
  auto a = device("Desk");
  auto b = device("Laptop");
  Task task;
  task.id = newId();
  task.title = QStringLiteral("Pay rent");
  task.createdAt = task.updatedAt = Timestamp::now();
  a->store->saveTask(task);
  Folder folder;
  folder.id = newId();
  folder.name = QStringLiteral("Work");
  a->store->saveFolder(folder);
  a->sync();
  b->sync();

  // Both devices start from the same `task` and `folder`. Priority and order change only on a,
  // done and the folder's name only on b, so each of these survives; the title changes on both,
  // and a's wins because a syncs first.
  Task onA = task;
  onA.title = QStringLiteral("Pay rent today");
  onA.priority = TaskPriority::high;
  a->store->saveTask(onA);
  Folder folderOnA = folder;
  folderOnA.order = 5;
  a->store->saveFolder(folderOnA);
  a->sync();
  Task onB = task;
  onB.title = QStringLiteral("Pay the rent");
  onB.done = true;
  b->store->saveTask(onB);
  Folder folderOnB = folder;
  folderOnB.name = QStringLiteral("Office");
  b->store->saveFolder(folderOnB);
  b->sync();
  a->sync();

  for (SyncDevice* d : {a.get(), b.get()}) {
    ASSERT_EQ(d->store->tasks().size(), 1);
    const Task merged = d->store->tasks()[0];
    EXPECT_EQ(merged.title, "Pay rent today") << "changed on both sides: the server's value";
    EXPECT_EQ(merged.priority, TaskPriority::high);
    EXPECT_TRUE(merged.done);
    ASSERT_EQ(d->store->folders().size(), 1);
    EXPECT_EQ(d->store->folders()[0].name, "Office");
    EXPECT_EQ(d->store->folders()[0].order, 5);
    EXPECT_EQ(d->store->notes().size(), 0);
  }
  const QString log = logText();
  // The log may name the item and the field but not hold what the user typed.
  EXPECT_TRUE(log.contains(task.id) && log.contains(QStringLiteral("title"))) << "the field changed twice is logged";
  EXPECT_FALSE(log.contains(QStringLiteral("Pay the rent"))) << "values are not";
}

// Three devices, each behind a proxy of its own that goes away and comes back at random, type words into random
// paragraphs of shared notes and sync at random. Afterwards every device holds the same notes, no copy of any, and
// every word typed anywhere. VELMO_SEED picks the run, VELMO_MERGE_SOAK_STEPS its length (120 by default; the long
// form runs for minutes with a few thousand).
TEST_F(MergeSyncTest, ThreeDevicesTypingOfflineAndOnlineInTheSameNotesLoseNoWordAndMakeNoCopy) {
  bool ok = false;
  const int configured = qEnvironmentVariableIntValue("VELMO_MERGE_SOAK_STEPS", &ok);
  const int steps = ok ? configured : 120;
  // toUInt() sets `ok` anew, so the number of steps has to be settled before this line. An unset
  // or unreadable variable leaves the default.
  const uint seedValue = qEnvironmentVariable("VELMO_SEED").toUInt(&ok);
  const quint32 seed = ok ? seedValue : 27u;
  SCOPED_TRACE(QStringLiteral("VELMO_SEED=%1").arg(seed).toStdString());
  // The choices use the raw generator and %, not the standard distributions, whose results differ
  // between libraries; a seed therefore draws the same numbers everywhere.
  std::mt19937 random(seed);

  // Declared before `devices`, so the engines are destroyed while their proxies still exist.
  std::vector<std::unique_ptr<ServiceProxy>> networks;
  std::vector<std::unique_ptr<SyncDevice>> devices;
  for (const char* name : {"Desk", "Laptop", "Phone"}) {
    networks.push_back(std::make_unique<ServiceProxy>(service_->port()));
    // Built by hand, because each device needs to sign in through its own proxy to be cut off
    // alone; they share one account and key.
    auto d = std::make_unique<SyncDevice>();
    d->signedIn = signInDevice(networks.back()->baseUrl(), account_, QString::fromLatin1(name));
    d->store = LocalStore::open(QDir(d->dir.path()).filePath(QStringLiteral("notes.db")));
    const VaultCrypto key = *vault_;
    d->engine = std::make_unique<SyncEngine>(
        d->api(), d->blobsDir(), *d->store, [key] { return key; }, quickTimings());
    devices.push_back(std::move(d));
  }
  int merges = 0;
  for (auto& d : devices)
    QObject::connect(d->engine.get(), &SyncEngine::noteMerged, [&merges] { ++merges; });
  std::vector<QString> ids;
  for (int n = 0; n < 3; ++n) {
    Note note = Note::create();
    note.title = QStringLiteral("Note %1").arg(n);
    note.doc = documentOf({"Plan " + std::to_string(n), "first part", "second part", "third part"});
    devices[0]->store->saveNote(note);
    ids.push_back(note.id);
  }
  // The first device pushes before the others pull, so the three notes are in every store before a
  // step looks one up.
  for (auto& d : devices)
    d->sync();

  // The step number makes each word unique, so a lost word cannot be hidden by an equal one.
  std::set<std::string> typed;
  for (int step = 0; step < steps; ++step) {
    const std::size_t who = random() % devices.size();
    SyncDevice& d = *devices[who];
    // Of six outcomes, one switches this device's network, one syncs, and the other four type a
    // word: about 80 words in 120 steps.
    switch (random() % 6) {
    case 0:
      networks[who]->setAdmit(random() % 2 ? ServiceProxy::Admit::nothing : ServiceProxy::Admit::everything);
      break;
    case 1:
      d.sync();
      break;
    default: {
      Note note = *d.store->note(ids[random() % ids.size()]);
      Json& blocks = note.doc["document"]["children"];
      const std::string word = "w" + std::to_string(step);
      typed.insert(word);
      // One value more than there are blocks; the extra one appends a new paragraph.
      const std::size_t at = random() % (blocks.size() + 1);
      if (at == blocks.size()) {
        blocks.push_back(paragraph("paragraph", word));
      } else {
        std::string& text = blocks[at]["data"]["delta"][0]["insert"].get_ref<std::string&>();
        // Words go in only at the start or before a space, so that no earlier word is cut in two.
        // "first part" offers places 0 and 5, giving "w7 first part" or "first w7 part".
        std::vector<std::size_t> spaces = {0};
        for (std::size_t i = 0; i < text.size(); ++i)
          if (text[i] == ' ') spaces.push_back(i);
        const std::size_t place = spaces[random() % spaces.size()];
        text.insert(place, place == 0 ? word + " " : " " + word);
      }
      d.store->saveNote(note);
    }
    }
  }

  for (auto& network : networks)
    network->setAdmit(ServiceProxy::Admit::everything);
  // One round is not enough: the first device syncs before the other two have pushed what they
  // typed offline, and gets their words only in a later round.
  for (int round = 0; round < 3; ++round)
    for (auto& d : devices)
      d->sync();

  // Splits at white space and compares whole words, so w1 is not taken as found because w12 is
  // there.
  const auto wordsOf = [](const Note& note) {
    std::set<std::string> words;
    for (const std::string& text : textsOf(note)) {
      std::istringstream in(text);
      for (std::string w; in >> w;)
        words.insert(w);
    }
    return words;
  };
  std::set<std::string> found;
  for (const QString& id : ids) {
    const Note reference = *devices[0]->store->note(id);
    found.merge(wordsOf(reference));
    for (auto& d : devices) {
      EXPECT_EQ(d->store->note(id)->doc, reference.doc) << "all devices agree";
      EXPECT_FALSE(d->store->local(id)->dirty);
    }
  }
  for (auto& d : devices)
    EXPECT_EQ(d->store->notes().size(), ids.size()) << "no copies";
  for (const std::string& word : typed)
    EXPECT_TRUE(found.count(word)) << word << " lost";
  // Without this a run in which the devices never clashed would pass and say nothing about
  // merging.
  EXPECT_GT(merges, 0) << "the run met concurrent edits";
}

} // namespace
} // namespace velmo::test
