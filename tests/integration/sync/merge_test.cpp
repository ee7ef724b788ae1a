#include "core/system/app_log.h"
#include "integration/sync/sync_fixture.h"
#include "unit/system/test_data_dir.h"

#include <QFile>

namespace velmo::test {
namespace {

Json paragraph(const std::string& type, const std::string& text) {
  return Json{{"type", type}, {"data", Json{{"delta", Json::array({Json{{"insert", text}}})}}}};
}

Json documentOf(const std::vector<std::string>& texts) {
  Json children = Json::array();
  for (std::size_t i = 0; i < texts.size(); ++i)
    children.push_back(paragraph(i == 0 ? "heading" : "paragraph", texts[i]));
  return Json{{"document", Json{{"type", "page"}, {"children", std::move(children)}}}};
}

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

void edit(SyncDevice& d, const QString& id, const std::vector<std::string>& texts) {
  Note note = *d.store->note(id);
  note.doc = documentOf(texts);
  d.store->saveNote(note);
}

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
    a.sync();
    b.sync();
    return note.id;
  }

  void goOffline() { proxy_->setAdmit(ServiceProxy::Admit::nothing); }
  void comeBack() { proxy_->setAdmit(ServiceProxy::Admit::everything); }
};

TEST_F(MergeSyncTest, OfflineEditsOfOneNoteOnTwoDevicesBothSurviveInOneNoteWhicheverPushesFirst) {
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
    a->sync();
    b->sync();
    ASSERT_TRUE(a->engine->lastError() && a->engine->lastError()->isNetwork());
    comeBack();

    SyncDevice& first = laptopFirst ? *b : *a;
    SyncDevice& second = laptopFirst ? *a : *b;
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
  }
}

TEST_F(MergeSyncTest, SameWordsChangedTwoWaysKeepTheServersTextInPlaceAndThisDevicesTextQuotedAfterIt) {
  auto a = device("Desk");
  auto b = device("Laptop");
  const QString id = sharedNote(*a, *b);
  edit(*a, id, {"Secret plan Zebra", "first", "last section"});
  a->sync();
  edit(*b, id, {"Secret plan Zebra", "first", "last chapter"});
  std::optional<int> notice;
  QObject::connect(b->engine.get(), &SyncEngine::noteMerged,
                   [&](const QString&, int conflicts) { notice = conflicts; });
  b->engine->setLocaleProvider([] { return QStringLiteral("en"); });
  b->sync();
  a->sync();

  ASSERT_EQ(notice, 1);
  for (SyncDevice* d : {a.get(), b.get()}) {
    ASSERT_EQ(d->store->notes().size(), 1) << "no copy";
    EXPECT_EQ(textsOf(*d->store->note(id)),
              (std::vector<std::string>{"Secret plan Zebra", "first", "last section", "This device: last chapter"}));
  }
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
  EXPECT_TRUE(log.contains(task.id) && log.contains(QStringLiteral("title"))) << "the field changed twice is logged";
  EXPECT_FALSE(log.contains(QStringLiteral("Pay the rent"))) << "values are not";
}

} // namespace
} // namespace velmo::test
