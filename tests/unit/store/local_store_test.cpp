#include "core/store/local_store.h"

#include "core/store/format_error.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

Json docWith(const std::string& text) {
  Json doc = Note::emptyDoc();
  doc["document"]["children"][0]["data"]["delta"] = Json::array({Json::object({{"insert", text}})});
  return doc;
}

Note makeNote(const QString& title, const std::string& body = "") {
  Note note = Note::create();
  note.title = title;
  if (!body.empty()) note.doc = docWith(body);
  return note;
}

class LocalStoreTest : public testing::Test {
 protected:
  void SetUp() override { store = LocalStore::open(path()); }
  QString path() const { return dir.filePath("notes.db"); }

  // Writes a row behind the store's back, as a damaged or foreign database would hold it.
  void rawRow(const QString& id, const char* kind, const char* json) {
    auto q = store->database().query(
        "INSERT INTO items(id, kind, json, updated_at) VALUES(?, ?, ?, '2025-01-01T00:00:00.000Z')");
    q->bind(1, id).bind(2, std::string_view(kind)).bind(3, std::string_view(json)).run();
  }

  qint64 count(std::string_view sql) {
    auto q = store->database().query(sql);
    return q->step() ? q->integer(0) : -1;
  }

  QTemporaryDir dir;
  std::unique_ptr<LocalStore> store;
};

TEST_F(LocalStoreTest, RecordsComeBackAsSaved) {
  Note note = makeNote("Hello", "World");
  note.tags = {"x"};
  store->saveNote(note);
  ASSERT_TRUE(store->note(note.id));
  EXPECT_EQ(store->note(note.id)->toJson().dump(), note.toJson().dump());

  Task task;
  task.id = newId();
  task.title = "Pay";
  task.due = QDate(2025, 3, 9);
  store->saveTask(task);
  ASSERT_EQ(store->tasks().size(), 1);
  EXPECT_EQ(store->tasks()[0].toJson().dump(), task.toJson().dump());
  EXPECT_FALSE(store->note(task.id)) << "note() reads notes only";

  const std::vector<std::pair<QString, qint64>> folders = {{"b", 2}, {"a", 2}, {"B", 2}, {"z", -1}, {"c", 1}};
  for (const auto& [name, order] : folders) store->saveFolder(Folder{newId(), name, std::nullopt, order});
  QStringList sorted;
  for (const Folder& f : store->folders()) sorted << f.name;
  EXPECT_EQ(sorted, QStringList({"z", "c", "B", "a", "b"}));
}

TEST_F(LocalStoreTest, TombstonesAndTrashedNotes) {
  Note kept = makeNote("kept");
  Note trashed = makeNote("trashed");
  trashed.trashedAt = Timestamp::now();
  Note gone = makeNote("gone");
  for (const Note& n : {kept, trashed, gone}) store->saveNote(n);
  store->deleteForever(gone.id, ItemKind::note);

  QStringList titles;
  for (const Note& n : store->notes()) titles << n.title;
  titles.sort();
  EXPECT_EQ(titles, QStringList({"kept", "trashed"}));
  EXPECT_FALSE(store->note(gone.id));
  const auto tomb = store->local(gone.id);
  ASSERT_TRUE(tomb);
  EXPECT_TRUE(tomb->dirty);
  EXPECT_FALSE(tomb->json);
  EXPECT_FALSE(store->local(newId()));
}

TEST_F(LocalStoreTest, RevisionAndDirtyBookkeeping) {
  Note note = makeNote("n");
  store->saveNote(note);
  EXPECT_EQ(store->local(note.id)->rev, 0);
  store->setRev(note.id, 7);
  store->saveNote(note);
  EXPECT_EQ(store->local(note.id)->rev, 7) << "a local save keeps the revision";
  EXPECT_TRUE(store->local(note.id)->dirty);

  note.title = "remote";
  store->applyRemote(note.id, ItemKind::note, 9, note.toJson());
  EXPECT_EQ(store->local(note.id)->rev, 9);
  EXPECT_FALSE(store->local(note.id)->dirty);
  EXPECT_EQ(store->note(note.id)->title, "remote");

  store->applyRemote(note.id, ItemKind::note, 10, std::nullopt);
  EXPECT_FALSE(store->note(note.id));
  EXPECT_FALSE(store->local(note.id)->dirty);
  EXPECT_TRUE(store->searchNoteIds("remote").isEmpty());
}

TEST_F(LocalStoreTest, MarkPushedClearsDirtyOnlyForTheTextThatWasPushed) {
  struct Case {
    const char* name;
    bool tombstone;
    bool pushExactText;
    bool dirtyAfter;
  };
  const std::vector<Case> cases = {
      {"same text", false, true, false}, {"edited during push", false, false, true}, {"tombstone", true, false, false}};
  for (const Case& c : cases) {
    const Note note = makeNote("n");
    store->saveNote(note);
    if (c.tombstone) store->deleteForever(note.id, ItemKind::note);
    const std::string pushed = c.tombstone ? "" : (c.pushExactText ? note.toJson().dump() : "{\"title\":\"old\"}");
    store->markPushed(note.id, 42, pushed);
    EXPECT_EQ(store->local(note.id)->rev, 42) << c.name;
    EXPECT_EQ(store->local(note.id)->dirty, c.dirtyAfter) << c.name;
  }
}

TEST_F(LocalStoreTest, DirtyItemsListsPendingChanges) {
  const Note a = makeNote("a");
  const Note b = makeNote("b");
  const Folder f{newId(), "f", std::nullopt, 0};
  store->saveNote(a);
  store->saveNote(b);
  store->saveFolder(f);
  store->deleteForever(b.id, ItemKind::note);
  store->applyRemote(newId(), ItemKind::task, 3, Task{}.toJson());  // clean, not listed
  store->setRev(f.id, 5);

  EXPECT_EQ(store->dirtyItems(2).size(), 2);
  const QList<DirtyItem> all = store->dirtyItems(200);
  ASSERT_EQ(all.size(), 3);
  for (const DirtyItem& item : all) {
    if (item.id == a.id) {
      EXPECT_EQ(item.kind, ItemKind::note);
      EXPECT_EQ(item.json->dump(), a.toJson().dump());
    } else if (item.id == b.id) {
      EXPECT_TRUE(item.deleted);
      EXPECT_FALSE(item.json);
    } else {
      EXPECT_EQ(item.id, f.id);
      EXPECT_EQ(item.kind, ItemKind::folder);
      EXPECT_EQ(item.baseRev, 5);
    }
  }
}

TEST_F(LocalStoreTest, FullTextIndexFollowsTheLastWrite) {
  Note note = makeNote("Shopping", "Café au lait and bread");
  store->saveNote(note);
  const QStringList hit{note.id};
  const std::vector<std::pair<QString, QStringList>> queries = {
      {"cafe", hit}, {"CAFÉ", hit}, {"shop", hit}, {"bread, cafe!", hit}, {"cafe tea", {}}, {"lait", hit},
      {"ait", {}},   {"!!! ...", {}}};
  for (const auto& [query, ids] : queries) EXPECT_EQ(store->searchNoteIds(query), ids) << query.toStdString();

  note.trashedAt = Timestamp::now();
  store->saveNote(note);
  EXPECT_TRUE(store->searchNoteIds("cafe").isEmpty()) << "trashed notes leave the index";

  note.trashedAt.reset();
  note.title = "Groceries";
  store->saveNote(note);
  EXPECT_EQ(store->searchNoteIds("groc"), hit) << "restored with the current title";
  EXPECT_TRUE(store->searchNoteIds("shopping").isEmpty());
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts"), 1);
}

TEST_F(LocalStoreTest, FullTextRowsOfOtherNotesSurviveRewritesAndDeletions) {
  Note kept = makeNote("Kept", "apple orchard");
  Note changed = makeNote("Changed", "apple pie");
  store->saveNote(kept);
  store->saveNote(changed);
  changed.title = "Rewritten";
  store->saveNote(changed);
  store->applyRemote(changed.id, ItemKind::note, 7, changed.toJson());
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts"), 2);
  EXPECT_EQ(store->searchNoteIds("rewritten"), QStringList{changed.id});

  store->deleteForever(changed.id, ItemKind::note);
  EXPECT_EQ(store->searchNoteIds("apple"), QStringList{kept.id});
  store->applyRemote(kept.id, ItemKind::note, 8, std::nullopt);
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts"), 0);
}

TEST(LocalStoreSearch, TermsAreRunsOfLettersAndDigits) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"Привет, мир!", "\"Привет\"* \"мир\"*"},
      {"  ", ""},
      {"!?,.;:-", ""},
      {"a-b c_d", "\"a\"* \"b\"* \"c\"* \"d\"*"},
      {"x² 2025", "\"x²\"* \"2025\"*"},
      {"\"quoted\" OR NOT", "\"quoted\"* \"OR\"* \"NOT\"*"},
      {"naïve👍日本語", "\"naïve\"* \"日本語\"*"},
  };
  for (const auto& [query, expression] : cases) {
    EXPECT_EQ(LocalStore::matchExpression(LocalStore::searchTerms(query)), expression) << query.toStdString();
  }
}

TEST_F(LocalStoreTest, SearchRanksAndCapsResults) {
  for (int i = 0; i < LocalStore::kMaxSearchResults + 20; ++i) store->saveNote(makeNote("common", "filler"));
  const Note best = makeNote("rare rare", "rare rare rare");
  store->saveNote(best);
  EXPECT_EQ(store->searchNoteIds("common").size(), LocalStore::kMaxSearchResults);
  EXPECT_EQ(store->searchNoteIds("rare").value(0), best.id);
  EXPECT_EQ(store->searchNoteIds("ОR \"NEAR"), QStringList()) << "operators in a query are plain words";
}

TEST_F(LocalStoreTest, BlobsKeepNameTypeAndSize) {
  store->putBlob({"b1", "photo.png", "image/png", 10, false, "/tmp/photo.png"});
  store->putBlob({"b2", "doc.pdf", "application/pdf", 20, false, std::nullopt});
  store->putBlob({"b3", "up.txt", "text/plain", 30, true, "/tmp/up.txt"});
  ASSERT_EQ(store->pendingBlobs().size(), 1);
  EXPECT_EQ(store->pendingBlobs()[0].id, "b1");

  store->putBlob({"b1", "renamed.png", "image/jpeg", 99, true, std::nullopt});
  const auto b1 = store->blob("b1");
  ASSERT_TRUE(b1);
  EXPECT_EQ(b1->name, "photo.png");
  EXPECT_EQ(b1->mime, "image/png");
  EXPECT_EQ(b1->size, 10);
  EXPECT_TRUE(b1->uploaded);
  EXPECT_EQ(b1->localPath, std::nullopt);
  EXPECT_TRUE(store->pendingBlobs().isEmpty());
  EXPECT_FALSE(store->blob("missing"));
}

TEST_F(LocalStoreTest, MetaAndWipe) {
  EXPECT_EQ(store->meta("since"), std::nullopt);
  store->setMeta("since", "12");
  store->setMeta("since", "15");
  EXPECT_EQ(store->meta("since"), "15");

  store->saveNote(makeNote("x", "y"));
  store->putBlob({"b", "n", "m", 1, false, "/p"});
  store->wipe();
  for (const char* table : {"items", "notes_fts", "blobs", "meta"}) {
    EXPECT_EQ(count("SELECT count(*) FROM " + std::string(table)), 0) << table;
  }
  store->saveNote(makeNote("after"));
  EXPECT_EQ(store->notes().size(), 1) << "the schema survives";
}

TEST_F(LocalStoreTest, BrokenRowsFailTheReadNamingTheItem) {
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"11111111-0000-4000-8000-000000000001", "{not json"},
      {"11111111-0000-4000-8000-000000000002", R"({"title":42})"},
      {"11111111-0000-4000-8000-000000000003", "[]"}};
  for (const auto& [id, json] : rows) {
    store->wipe();
    rawRow(id, "note", json);
    for (const auto& read : std::vector<std::function<void()>>{[&] { store->notes(); }, [&] { store->note(id); }}) {
      try {
        read();
        ADD_FAILURE() << json;
      } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find(id), std::string::npos) << e.what();
      }
    }
  }
}

TEST_F(LocalStoreTest, TransactionsNestAndRollBack) {
  const Note outer = makeNote("outer", "alpha");
  const Note inner = makeNote("inner", "beta");
  {
    auto tx = store->transaction();
    store->saveNote(outer);
    {
      auto nested = store->transaction();
      store->saveNote(inner);
    }  // not committed: only the nested part goes
    store->setMeta("since", "5");
    tx.commit();
  }
  EXPECT_TRUE(store->note(outer.id));
  EXPECT_FALSE(store->note(inner.id));
  EXPECT_TRUE(store->searchNoteIds("beta").isEmpty());
  EXPECT_EQ(store->meta("since"), "5");

  {
    auto tx = store->transaction();
    store->saveNote(inner);
    store->setMeta("since", "6");
  }
  EXPECT_FALSE(store->note(inner.id));
  EXPECT_EQ(store->meta("since"), "5");

  // A write whose index update fails leaves neither the row nor the index changed.
  Json broken = inner.toJson();
  broken["title"] = 1;
  EXPECT_THROW(store->applyRemote(inner.id, ItemKind::note, 3, broken), FormatError);
  EXPECT_FALSE(store->local(inner.id));
}

TEST_F(LocalStoreTest, OpeningMigratesOnlyOnce) {
  EXPECT_EQ(count("PRAGMA user_version"), 1);
  {
    auto journal = store->database().query("PRAGMA journal_mode");
    ASSERT_TRUE(journal->step());
    EXPECT_EQ(journal->text(0), "wal");
  }

  store->database().exec("DROP TABLE meta");
  store.reset();
  store = LocalStore::open(path());
  EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name = 'meta'"), 0)
      << "a database at version 1 runs no creation statement";
}

TEST(LocalStoreOpen, UnopenableFileThrows) {
  QTemporaryDir dir;
  EXPECT_THROW(LocalStore::open(dir.filePath("missing/folder/notes.db")), SqliteError);
}

}  // namespace
}  // namespace velmo
