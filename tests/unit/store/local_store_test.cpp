/*
 * Checks LocalStore against a real SQLite file in a temporary directory: records, deletions, sync
 * state, full-text search, blobs, the stored note and task lists, migration, transactions and file
 * permissions. Most tests write through the store and read back through another of its methods or
 * by plain SQL, so that the items table and the tables derived from it are seen to agree. Some
 * write rows past the store, to show that lists follow the JSON of a row and that damaged rows are
 * left out of lists but fail a direct read. The order of the sync calls matters in several tests,
 * since a push, a local edit and a pulled version can overlap.
 */
#include "core/store/format_error.h"
#include "core/store/local_store.h"
#include "core/system/app_log.h"
#include "unit/system/test_data_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// Replaces the text of the first block of an empty document. The whole string becomes one insert,
// so line breaks in it stay inside that block.
Json docWith(const std::string& text) {
  Json doc = Note::emptyDoc();
  doc["document"]["children"][0]["data"]["delta"] = Json::array({Json::object({{"insert", text}})});
  return doc;
}

// An empty body leaves the document as Note::create() made it.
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
    // Touches the items table alone: the stored lists and the search index are not told, which is
    // what the tests with foreign rows need.
    auto q = store->database().query(
        "INSERT INTO items(id, kind, json, updated_at) VALUES(?, ?, ?, '2025-01-01T00:00:00.000Z')");
    q->bind(1, id).bind(2, std::string_view(kind)).bind(3, std::string_view(json)).run();
  }

  // Gives the first column of the first row. No row gives -1, which cannot be mistaken for a count
  // of zero.
  qint64 count(std::string_view sql) {
    auto q = store->database().query(sql);
    return q->step() ? q->integer(0) : -1;
  }

  // Declared before the store, so it is destroyed after it: the database is closed by the time the
  // directory is removed.
  QTemporaryDir dir;
  std::unique_ptr<LocalStore> store;
};

TEST_F(LocalStoreTest, RecordsComeBackAsSaved) {
  Note note = makeNote("Hello", "World");
  note.tags = {"x"};
  store->saveNote(note);
  ASSERT_TRUE(store->note(note.id));
  // Comparing the dumped JSON covers every field that toJson() writes, without naming them here.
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
  for (const auto& [name, order] : folders)
    store->saveFolder(Folder{newId(), name, std::nullopt, order});
  QStringList sorted;
  for (const Folder& f : store->folders())
    sorted << f.name;
  // The order number comes first, then the name by character code and not by alphabet: among the
  // three folders with order 2, "B" stands before "a" because capitals have lower codes.
  EXPECT_EQ(sorted, QStringList({"z", "c", "B", "a", "b"}));
}

TEST_F(LocalStoreTest, TombstonesAndTrashedNotes) {
  Note kept = makeNote("kept");
  Note trashed = makeNote("trashed");
  trashed.trashedAt = Timestamp::now();
  Note gone = makeNote("gone");
  for (const Note& n : {kept, trashed, gone})
    store->saveNote(n);
  store->deleteForever(gone.id, ItemKind::note);

  QStringList titles;
  for (const Note& n : store->notes())
    titles << n.title;
  // Sorted here because the order of notes() is not what this test is about.
  titles.sort();
  EXPECT_EQ(titles, QStringList({"kept", "trashed"}));
  EXPECT_FALSE(store->note(gone.id));
  // Deleting leaves a row without JSON that is marked dirty, so the deletion can still be sent
  // out. An id that was not stored gives no row at all, as the last line shows.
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
  // A version from the service replaces the local one together with its revision and clears the
  // dirty mark, as there is nothing left to send.
  store->applyRemote(note.id, ItemKind::note, 9, note.toJson());
  EXPECT_EQ(store->local(note.id)->rev, 9);
  EXPECT_FALSE(store->local(note.id)->dirty);
  EXPECT_EQ(store->note(note.id)->title, "remote");

  // No JSON means the service deleted the item. The row stays as a clean tombstone, which is why
  // local() can still be dereferenced below.
  store->applyRemote(note.id, ItemKind::note, 10, std::nullopt);
  EXPECT_FALSE(store->note(note.id));
  EXPECT_FALSE(store->local(note.id)->dirty);
  EXPECT_TRUE(store->searchNoteIds("remote").isEmpty());
}

TEST_F(LocalStoreTest, MarkPushedClearsDirtyOnlyWhenWhatWasPushedIsWhatIsStored) {
  struct Case {
    const char* name;
    bool pushedDeletion;  // what went out
    bool storedTombstone; // what the row holds when the answer arrives
    // When false, and no deletion is pushed, a text that differs from the stored one stands for
    // the version that went out before an edit.
    bool pushExactText;
    bool dirtyAfter;
  };
  const std::vector<Case> cases = {
      {"same text", false, false, true, false},
      {"edited during push", false, false, false, true},
      {"deletion pushed", true, true, false, false},
      {"deleted while its edit was pushed", false, true, true, true},
  };
  for (const Case& c : cases) {
    // A new note for each case keeps the rows of the earlier cases out of the comparison.
    const Note note = makeNote("n");
    store->saveNote(note);
    if (c.pushedDeletion) store->deleteForever(note.id, ItemKind::note);
    // The text is taken before the deletion below, so the case deleted during the push sends the
    // old edit while the row already holds a tombstone. An empty string stands for a pushed
    // deletion.
    const std::string pushed = c.pushedDeletion ? "" : (c.pushExactText ? note.toJson().dump() : "{\"title\":\"old\"}");
    if (c.storedTombstone && !c.pushedDeletion) store->deleteForever(note.id, ItemKind::note);
    store->markPushed(note.id, 42, pushed);
    // The revision is taken over in every case, also where the item stays dirty, so the next push
    // starts from what the service now has.
    EXPECT_EQ(store->local(note.id)->rev, 42) << c.name;
    EXPECT_EQ(store->local(note.id)->dirty, c.dirtyAfter) << c.name;
  }
}

TEST_F(LocalStoreTest, BaseIsTheLastVersionPulledOrAcceptedAndGoesWithItsItem) {
  Note note = makeNote("local");
  store->saveNote(note);
  EXPECT_FALSE(store->base(note.id)) << "never agreed on: no base";

  // Taken before the edit: this is the text the service accepts, while the row moves on to the
  // newer title.
  const std::string pushed = note.toJson().dump();
  note.title = "edited during the push";
  store->saveNote(note);
  store->markPushed(note.id, 5, pushed);
  ASSERT_TRUE(store->base(note.id));
  EXPECT_EQ(store->base(note.id)->dump(), pushed) << "what the service took, not what the row holds now";

  store->saveNote(note);
  EXPECT_EQ(store->base(note.id)->dump(), pushed) << "a local save leaves the base";

  note.title = "pulled";
  store->applyRemote(note.id, ItemKind::note, 6, note.toJson());
  EXPECT_EQ(store->base(note.id)->dump(), note.toJson().dump());

  store->applyRemote(note.id, ItemKind::note, 7, std::nullopt);
  EXPECT_FALSE(store->base(note.id)) << "a deletion has none";

  // Gives the item a base again, so that wipe() has one to remove.
  store->applyRemote(note.id, ItemKind::note, 8, note.toJson());
  store->wipe();
  EXPECT_FALSE(store->base(note.id));
  // Counts the table itself, because base() could also give nothing for a row that is merely
  // hidden.
  EXPECT_EQ(count("SELECT count(*) FROM item_bases"), 0);
}

TEST_F(LocalStoreTest, DirtyItemsListsPendingChanges) {
  const Note a = makeNote("a");
  const Note b = makeNote("b");
  const Folder f{newId(), "f", std::nullopt, 0};
  store->saveNote(a);
  store->saveNote(b);
  store->saveFolder(f);
  store->deleteForever(b.id, ItemKind::note);
  store->applyRemote(newId(), ItemKind::task, 3, Task{}.toJson()); // clean, not listed
  // Sets the revision without clearing the dirty mark, so the folder is listed with 5 as its base
  // revision.
  store->setRev(f.id, 5);

  // The argument caps the list: three items are waiting and two come back.
  EXPECT_EQ(store->dirtyItems(2).size(), 2);
  const QList<DirtyItem> all = store->dirtyItems(200);
  ASSERT_EQ(all.size(), 3);
  // Matched by id, so the test does not depend on the order of the list.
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
  // Every word must match the start of an indexed word, without regard to case or accents. So
  // "shop" finds "Shopping", "ait" does not find "lait", and "cafe tea" fails for want of "tea". A
  // query with no letters or digits gives an empty result and no error.
  const std::vector<std::pair<QString, QStringList>> queries = {{"cafe", hit},         {"CAFÉ", hit},    {"shop", hit},
                                                                {"bread, cafe!", hit}, {"cafe tea", {}}, {"lait", hit},
                                                                {"ait", {}},           {"!!! ...", {}}};
  for (const auto& [query, ids] : queries)
    EXPECT_EQ(store->searchNoteIds(query), ids) << query.toStdString();

  note.trashedAt = Timestamp::now();
  store->saveNote(note);
  EXPECT_TRUE(store->searchNoteIds("cafe").isEmpty()) << "trashed notes leave the index";

  // Restoring and renaming happen in one save, so the index must take the new title and not bring
  // back the row it had before the trash.
  note.trashedAt.reset();
  note.title = "Groceries";
  store->saveNote(note);
  EXPECT_EQ(store->searchNoteIds("groc"), hit) << "restored with the current title";
  EXPECT_TRUE(store->searchNoteIds("shopping").isEmpty());
  // Four words and three saves later there is still one row for the note; leftover rows would show
  // up here as extra ones.
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts"), 1);
}

TEST_F(LocalStoreTest, NoteSavedWithItsDocumentAsTextIsStoredAsTheWholeNoteWouldBe) {
  Note note = makeNote("Shopping", "Café au lait");
  note.tags = {"x"};
  // Keeps the full document, since the one in note is emptied below to show that the text passed
  // in is what gets stored.
  const Note tree = note;
  store->saveNote(tree);
  // Dirty items carry the stored text itself, so the comparison is of exact bytes and not of
  // decoded values.
  const std::string expected = store->dirtyItems(10).value(0).text;
  const NoteSummary summary = *store->noteSummary(note.id);

  note.doc = Note::emptyDoc(); // not read
  // The second argument becomes the document in the stored JSON, the third feeds the search index
  // and the preview. The caller must take both from the same document, or the search would answer
  // for a text the note does not hold.
  store->saveNote(note, tree.doc.dump(), tree.plainText());
  EXPECT_EQ(store->dirtyItems(10).value(0).text, expected);
  EXPECT_EQ(store->noteSummary(note.id), summary);
  EXPECT_EQ(store->searchNoteIds("lait"), QStringList{note.id});
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts"), 1);

  note.trashedAt = Timestamp::now();
  store->saveNote(note, tree.doc.dump(), tree.plainText());
  EXPECT_TRUE(store->searchNoteIds("lait").isEmpty()) << "trashed notes leave the index";
  EXPECT_TRUE(store->noteSummary(note.id)->trashedAt);
}

// A save that changes neither title nor text leaves the full-text index unwritten; any other save rewrites the row,
// so the index still answers for the last write.
TEST_F(LocalStoreTest, FullTextRowIsRewrittenOnlyWhenTitleOrTextChange) {
  Note note = makeNote("Shopping", "milk and bread");
  store->saveNote(note);
  // Reads the table in which FTS5 keeps its index. Writing to the index changes the number of
  // blocks or their total length, so an equal sum before and after a save means the index was left
  // alone.
  const auto indexState = [&] {
    return count("SELECT count(*) + coalesce(sum(length(block)), 0) FROM notes_fts_data");
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool asText; // saved the editor's way, with the document as text
    bool rewritten;
    QString found;
    QString gone;
  };
  // The steps build on one another: the note keeps its pin, new text and new title, which is why
  // the last step searches for "groc" and not for "shop".
  const std::vector<Step> steps = {
      {"pinned", [&] { note.pinned = true; }, false, false, "milk", ""},
      {"saved again as text", [] {}, true, false, "shop", ""},
      {"text changed", [&] { note.doc = docWith("milk and butter"); }, true, true, "butter", "bread"},
      {"title changed", [&] { note.title = "Groceries"; }, false, true, "groc", "shopping"},
      {"index row lost behind the store's back", [&] { store->database().exec("DELETE FROM notes_fts"); }, false, true,
       "groc", ""},
  };
  for (const Step& step : steps) {
    step.change();
    // Measured after the change, so that the deletion in the last step is not itself taken for a
    // rewrite by the save.
    const qint64 before = indexState();
    if (step.asText) {
      store->saveNote(note, note.doc.dump(), note.plainText());
    } else {
      store->saveNote(note);
    }
    EXPECT_EQ(indexState() != before, step.rewritten) << step.name;
    EXPECT_EQ(store->searchNoteIds(step.found), QStringList{note.id}) << step.name;
    // An empty word means the step has nothing that should have left the index.
    if (!step.gone.isEmpty()) {
      EXPECT_TRUE(store->searchNoteIds(step.gone).isEmpty()) << step.name;
    }
    EXPECT_EQ(count("SELECT count(*) FROM notes_fts"), 1) << step.name;
  }
}

// A write of some megabytes (more than SQLite's own threshold of 1000 pages) stays in the log until checkpoint().
TEST_F(LocalStoreTest, WritesLeaveCopyingTheLogToCheckpoint) {
  // 600,000 times six characters makes a body of 3.6 million bytes, enough to pass the 3,000,000
  // expected in the main file after the checkpoint.
  std::string words;
  for (int i = 0; i < 600'000; ++i)
    words += "lorem ";
  const qint64 before = QFileInfo(path()).size();
  store->saveNote(makeNote("Long", words));
  // In write-ahead mode the new pages go to the log file beside the database, so the main file
  // keeps its size until they are copied.
  EXPECT_EQ(QFileInfo(path()).size(), before);
  store->checkpoint();
  EXPECT_GT(QFileInfo(path()).size(), before + 3'000'000);
  EXPECT_EQ(store->searchNoteIds("lorem").size(), 1);
}

TEST_F(LocalStoreTest, FullTextRowsOfOtherNotesSurviveRewritesAndDeletions) {
  // Both bodies hold "apple", so a deletion that reached too far would also lose this note from
  // the search further down.
  Note kept = makeNote("Kept", "apple orchard");
  Note changed = makeNote("Changed", "apple pie");
  store->saveNote(kept);
  store->saveNote(changed);
  changed.title = "Rewritten";
  store->saveNote(changed);
  // Goes through the pull path with the same content, which must replace the row of the note and
  // not add a third one.
  store->applyRemote(changed.id, ItemKind::note, 7, changed.toJson());
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts"), 2);
  EXPECT_EQ(store->searchNoteIds("rewritten"), QStringList{changed.id});

  store->deleteForever(changed.id, ItemKind::note);
  EXPECT_EQ(store->searchNoteIds("apple"), QStringList{kept.id});
  store->applyRemote(kept.id, ItemKind::note, 8, std::nullopt);
  EXPECT_EQ(count("SELECT count(*) FROM notes_fts"), 0);
}

// Every term is quoted and followed by a star, which FTS5 reads as a prefix; terms side by side
// must all match. The quotes turn OR and NOT into ordinary words. The underscore and the emoji
// separate terms, while accents and case are kept, because folding them is left to the tokenizer
// of the index.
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
  // Twenty more matches than the limit, so the cap is really reached.
  for (int i = 0; i < LocalStore::kMaxSearchResults + 20; ++i)
    store->saveNote(makeNote("common", "filler"));
  const Note best = makeNote("rare rare", "rare rare rare");
  store->saveNote(best);
  EXPECT_EQ(store->searchNoteIds("common").size(), LocalStore::kMaxSearchResults);
  // value(0) gives an empty string for an empty list, so a search without a hit fails the
  // comparison instead of reading past the end.
  EXPECT_EQ(store->searchNoteIds("rare").value(0), best.id);
  EXPECT_EQ(store->searchNoteIds("ОR \"NEAR"), QStringList()) << "operators in a query are plain words";
}

TEST_F(LocalStoreTest, BlobsKeepNameTypeAndSize) {
  store->putBlob({"b1", "photo.png", "image/png", 10, false, "/tmp/photo.png"});
  store->putBlob({"b2", "doc.pdf", "application/pdf", 20, false, std::nullopt});
  store->putBlob({"b3", "up.txt", "text/plain", 30, true, "/tmp/up.txt"});
  // Pending means not yet uploaded and with a local file to send: b2 has no file and b3 is already
  // uploaded, which leaves b1.
  ASSERT_EQ(store->pendingBlobs().size(), 1);
  EXPECT_EQ(store->pendingBlobs()[0].id, "b1");

  // A second put under the same id updates the upload state and the local path alone. The name,
  // type and size of the first put stay, so the size is still 10 and not 99.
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
  // The search index is among these tables: rows left in it would name notes that no longer exist.
  for (const char* table : {"items", "notes_fts", "blobs", "meta"}) {
    EXPECT_EQ(count("SELECT count(*) FROM " + std::string(table)), 0) << table;
  }
  store->saveNote(makeNote("after"));
  EXPECT_EQ(store->notes().size(), 1) << "the schema survives";
}

TEST_F(LocalStoreTest, BrokenRowsFailASingleReadNamingTheItem) {
  // Three kinds of damage: text that is not JSON, a field of the wrong type and a value that is
  // not an object. All must end in the same error type, with the id in its message so the row can
  // be found.
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"11111111-0000-4000-8000-000000000001", "{not json"},
      {"11111111-0000-4000-8000-000000000002", R"({"title":42})"},
      {"11111111-0000-4000-8000-000000000003", "[]"}};
  for (const auto& [id, json] : rows) {
    store->wipe();
    rawRow(id, "note", json);
    try {
      store->note(id);
      // Reached when the read returns without throwing, which would otherwise pass unnoticed.
      ADD_FAILURE() << json;
    } catch (const FormatError& e) {
      EXPECT_NE(std::string(e.what()).find(id), std::string::npos) << e.what();
    }
  }
}

TEST_F(LocalStoreTest, ListsLeaveOutRowsThatDoNotReadAndRecordThemOnce) {
  test::dataDir();
  // The log is emptied first, and each case uses a new id, so the count below belongs to the row
  // of that case.
  QFile::remove(AppLog::file());
  struct Case {
    const char* kind;
    const char* json;
    std::function<qsizetype(LocalStore&)> list;
  };
  const std::vector<Case> cases = {
      {"task", R"({"title":"t","done":1})", [](LocalStore& s) { return s.tasks().size(); }},
      {"folder", R"({"name":7})", [](LocalStore& s) { return s.folders().size(); }},
      {"note", R"({"title":42})", [](LocalStore& s) { return s.notes().size(); }},
      {"note", "{not json", [](LocalStore& s) { return s.notes().size(); }},
      {"note", R"({"title":[]})", [](LocalStore& s) { return s.noteSummaries().size(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.json);
    store->wipe();
    // One good record of each kind, so whichever list the case reads must have exactly one entry
    // beside the bad row.
    store->saveNote(makeNote("good"));
    Task task;
    task.id = newId();
    task.title = "good";
    store->saveTask(task);
    store->saveFolder(Folder{newId(), "good", std::nullopt, 0});
    const QString bad = newId();
    rawRow(bad, c.kind, c.json);

    EXPECT_EQ(c.list(*store), 1);
    // A second read of the same bad row, which must not add a second line to the log.
    c.list(*store);
    QFile log(AppLog::file());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()).count(bad), 1) << "recorded once, not at every read";
  }
}

// What a list should show: each note decoded in full, in list order.
QList<NoteSummary> summariesFromFullNotes(LocalStore& store) {
  // Built from notes() and not from the stored summaries, so a summary that was not updated shows
  // up as a difference.
  QList<NoteSummary> expected;
  for (const Note& note : store.notes())
    expected << NoteSummary::of(note);
  // Stable, so notes that compare as equal keep the order in which notes() gave them.
  std::stable_sort(expected.begin(), expected.end(), NoteSummary::listedBefore);
  return expected;
}

TEST_F(LocalStoreTest, NoteSummariesFollowEveryWrite) {
  const Timestamp now = Timestamp::now();
  // The ages are far enough apart to fix the order, and the tag with accents must survive being
  // stored in the summary.
  const auto note = [&](const QString& title, const std::string& body, bool pinned, qint64 secsAgo) {
    Note n = makeNote(title, body);
    n.pinned = pinned;
    n.tags = {"t1", "ünï"};
    n.updatedAt = now.addSecs(-secsAgo);
    return n;
  };
  Note old = note("old", "\n  first words  \nmore", false, 300);
  Note pinned = note("pinned", "", true, 900);
  Note fresh = note("fresh", "x", false, 10);
  Note remote = note("remote", "from afar", false, 100);
  Note gone = note("gone", "bye", false, 50);
  for (const Note& n : {old, pinned, fresh, gone})
    store->saveNote(n);
  store->applyRemote(remote.id, ItemKind::note, 4, remote.toJson());

  // The time of change is not touched here, so the renamed note stays the oldest of those not
  // pinned.
  old.title = "old, renamed";
  old.folderId = newId();
  store->saveNote(old);
  fresh.trashedAt = now;
  store->saveNote(fresh);
  store->deleteForever(gone.id, ItemKind::note);
  remote.doc = docWith("changed remotely");
  store->applyRemote(remote.id, ItemKind::note, 5, remote.toJson());

  const QList<NoteSummary> listed = store->noteSummaries();
  EXPECT_EQ(listed, summariesFromFullNotes(*store));
  QStringList order;
  for (const NoteSummary& n : listed)
    order << n.title;
  // The pinned note leads although it is the oldest at 900 seconds; the others follow from newest
  // to oldest at 10, 100 and 300. The trashed "fresh" is still listed, so callers have to sort out
  // the trash by themselves.
  EXPECT_EQ(order, QStringList({"pinned", "fresh", "remote", "old, renamed"}));
  EXPECT_EQ(store->noteSummary(old.id)->preview, "first words");
  EXPECT_EQ(store->noteSummary(remote.id)->preview, "changed remotely");
  EXPECT_FALSE(store->noteSummary(gone.id));
}

TEST(NoteSummaryPreview, FirstLineWithTextTrimmed) {
  const QString longLine = QString(NoteSummary::kMaxPreview + 10, u'a');
  // The emoji takes two UTF-16 units, and the limit would fall between them. The preview must end
  // one unit earlier, at the last letter, because half a pair is not a valid character.
  const QString emojiAtCut = QString(NoteSummary::kMaxPreview - 1, u'a') + QStringLiteral("😀 tail");
  const std::vector<std::pair<QString, QString>> cases = {
      {"", ""},
      {"Hello\nWorld", "Hello"},
      {"\n \t\n  spaced out  \nnext", "spaced out"},
      {"only\n", "only"},
      {longLine, longLine.first(NoteSummary::kMaxPreview)},
      {emojiAtCut, emojiAtCut.first(NoteSummary::kMaxPreview - 1)},
  };
  for (const auto& [text, preview] : cases)
    EXPECT_EQ(NoteSummary::previewOf(text), preview) << text.toStdString();
}

TEST_F(LocalStoreTest, RowsWrittenBehindTheStoreListFromTheirJson) {
  Note note = makeNote("raw", "raw body");
  note.pinned = true;
  // No summary is stored for such a row, so the list has to work it out from the JSON.
  rawRow(note.id, "note", note.toJson().dump().c_str());
  const Note saved = makeNote("saved", "saved body");
  store->saveNote(saved);
  EXPECT_EQ(store->noteSummaries(), summariesFromFullNotes(*store));

  // A row rewritten by a writer that does not keep summaries: the old summary no longer counts.
  note.title = "rewritten";
  auto q = store->database().query("UPDATE items SET json = ?, updated_at = '2030-01-01T00:00:00.000Z' WHERE id = ?");
  // The bound text is a view of a temporary string that lives until the end of this statement, so
  // run() belongs in the same chain.
  q->bind(1, std::string_view(note.toJson().dump())).bind(2, saved.id).run();
  EXPECT_EQ(store->noteSummary(saved.id)->title, "rewritten");

  const QString broken = "11111111-0000-4000-8000-000000000009";
  // The same bad row is treated in two ways: the list skips it so the other notes stay visible,
  // while asking for it by id throws.
  rawRow(broken, "note", R"({"title":42})");
  for (const NoteSummary& summary : store->noteSummaries())
    EXPECT_NE(summary.id, broken) << "a broken row is left out of the list";
  try {
    store->noteSummary(broken);
    ADD_FAILURE() << "a broken row fails the read of that row";
  } catch (const FormatError& e) {
    EXPECT_NE(std::string(e.what()).find(broken.toStdString()), std::string::npos) << e.what();
  }
}

// What the task list should hold: each live task row decoded from its JSON, in list order.
QStringList tasksFromJson(LocalStore& store, const QStringList& ids) {
  // Reads the rows through local(), past the stored task list, so the two can disagree if that
  // list is out of date. Deleted tasks have no JSON and drop out here.
  QList<Task> expected;
  for (const QString& id : ids) {
    const auto row = store.local(id);
    if (row && row->json) expected << Task::fromJson(id, *row->json);
  }
  std::stable_sort(expected.begin(), expected.end(), Task::listedBefore);
  QStringList texts;
  for (const Task& t : expected)
    texts << t.id + QString::fromStdString(t.toJson().dump());
  return texts;
}

// Must produce the same form as tasksFromJson(), since the two results are compared as strings.
QStringList taskTexts(const QList<Task>& tasks) {
  QStringList texts;
  for (const Task& t : tasks)
    texts << t.id + QString::fromStdString(t.toJson().dump());
  return texts;
}

TEST_F(LocalStoreTest, TaskRowsFollowEveryWriteInListOrder) {
  const Timestamp now = Timestamp::now();
  const QDate today = QDate::currentDate();
  const auto task = [&](const QString& title, std::optional<QDate> due, TaskPriority priority, bool done,
                        qint64 secsAgo) {
    Task t;
    t.id = newId();
    t.title = title;
    t.due = due;
    t.priority = priority;
    t.done = done;
    // The seven microseconds show whether the times keep their part below a millisecond when a
    // task is stored and read.
    t.createdAt = t.updatedAt = now.addSecs(-secsAgo).addMicros(7);
    return t;
  };
  // Fills the optional fields, so a column forgotten in the stored list would show in the
  // comparison.
  Task full = task("full", today, TaskPriority::high, false, 30);
  full.details = "details\nwith lines";
  full.dueTime = "18:30";
  full.noteId = newId();
  Task done = task("done", today.addDays(-2), TaskPriority::normal, true, 5);
  done.doneAt = now;
  Task undated = task("undated", std::nullopt, TaskPriority::high, false, 1);
  Task later = task("later", today.addDays(3), TaskPriority::normal, false, 2);
  Task remote = task("remote", today, TaskPriority::normal, false, 1);
  Task gone = task("gone", today, TaskPriority::normal, false, 1);
  for (const Task& t : {full, done, undated, later, gone})
    store->saveTask(t);
  store->applyRemote(remote.id, ItemKind::task, 3, remote.toJson());
  later.trashedAt = now;
  store->saveTask(later);
  store->deleteForever(gone.id, ItemKind::task);
  // Moves the pulled task from today to yesterday, so its place in the list must change with the
  // second pull.
  remote.due = today.addDays(-1);
  store->applyRemote(remote.id, ItemKind::task, 4, remote.toJson());

  // Written behind the store's back: a new row, and a rewrite of a listed one.
  Task raw = task("raw", today.addDays(1), TaskPriority::normal, false, 9);
  rawRow(raw.id, "task", raw.toJson().dump().c_str());
  undated.title = "undated, rewritten";
  undated.due = today.addDays(-5);
  // Changes the JSON alone and leaves updated_at as it was, so the list must notice the rewrite
  // without the help of a newer time.
  auto q = store->database().query("UPDATE items SET json = ? WHERE id = ?");
  q->bind(1, std::string_view(undated.toJson().dump())).bind(2, undated.id).run();

  const QStringList ids = {full.id, done.id, undated.id, later.id, remote.id, gone.id, raw.id};
  EXPECT_EQ(taskTexts(store->tasks()), tasksFromJson(*store, ids));
  QStringList order;
  for (const Task& t : store->tasks())
    order << t.title;
  // Tasks go by due date from the earliest: five days ago, yesterday, today, tomorrow and in three
  // days. The finished one comes last although it was due two days ago, and the trashed "later" is
  // still listed.
  EXPECT_EQ(order, QStringList({"undated, rewritten", "remote", "full", "raw", "later", "done"}));
}

TEST_F(LocalStoreTest, DatabaseOfThePreviousSchemaOpensWithPreviewsFilled) {
  // The store that SetUp() opened is closed before its file is removed.
  store.reset();
  QFile::remove(path());
  const QString previous = dir.filePath("previous.db");
  const QString brokenId = "11111111-0000-4000-8000-00000000000b";
  std::vector<Note> notes = {makeNote("first", "\nline one\nline two"), makeNote("second", "")};
  notes[1].trashedAt = Timestamp::now();
  Task task;
  task.id = newId();
  task.title = "old task";
  task.due = QDate(2025, 3, 9);
  {
    // The block closes this connection, so the store opens the old file with nothing else holding
    // it.
    SqliteDb db(previous);
    db.exec(R"sql(
CREATE TABLE items (id TEXT PRIMARY KEY, kind TEXT NOT NULL, json TEXT, rev INTEGER NOT NULL DEFAULT 0,
  dirty INTEGER NOT NULL DEFAULT 0, deleted INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT NULL);
CREATE INDEX items_kind ON items(kind, deleted);
CREATE INDEX items_dirty ON items(dirty);
CREATE VIRTUAL TABLE notes_fts USING fts5(id UNINDEXED, title, body, tokenize='unicode61 remove_diacritics 2');
CREATE TABLE blobs (id TEXT PRIMARY KEY, name TEXT NOT NULL, mime TEXT NOT NULL, size INTEGER NOT NULL,
  uploaded INTEGER NOT NULL DEFAULT 0, local_path TEXT);
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);
PRAGMA user_version = 1;
)sql");
    auto q =
        db.query("INSERT INTO items(id, kind, json, rev, updated_at) VALUES(?, ?, ?, 3, '2025-01-01T00:00:00.000Z')");
    for (const Note& n : notes) {
      q->bind(1, n.id).bind(2, std::string_view("note")).bind(3, std::string_view(n.toJson().dump())).run();
      // The statement has to be reset before it can take the values of the next row.
      q->reset();
    }
    // A row that cannot be read must not stop the whole database from opening.
    q->bind(1, brokenId).bind(2, std::string_view("note")).bind(3, std::string_view("{not json")).run();
    q->reset();
    q->bind(1, task.id).bind(2, std::string_view("task")).bind(3, std::string_view(task.toJson().dump())).run();
  }

  store = LocalStore::open(previous);
  // Counted by SQL before any list is read, which shows that opening filled the table and not the
  // first read.
  EXPECT_EQ(count("SELECT count(*) FROM note_list"), 2) << "filled when opened; the broken row is left out";
  EXPECT_EQ(count("SELECT count(*) FROM task_list"), 1);
  EXPECT_EQ(count("SELECT count(*) FROM tasks_fts WHERE tasks_fts MATCH 'old'"), 1) << "its tasks become searchable";
  ASSERT_EQ(store->tasks().size(), 1);
  EXPECT_EQ(store->tasks()[0].toJson().dump(), task.toJson().dump());
  EXPECT_EQ(count("PRAGMA user_version"), LocalStore::kSchemaVersion);
  // Deleting works by id and does not need the JSON of the row to be readable.
  store->deleteForever(brokenId, ItemKind::note);
  ASSERT_EQ(store->noteSummaries().size(), 2);
  EXPECT_EQ(store->noteSummary(notes[0].id), NoteSummary::of(notes[0]));
  EXPECT_EQ(store->noteSummary(notes[0].id)->preview, "line one");
  EXPECT_EQ(store->noteSummary(notes[1].id), NoteSummary::of(notes[1]));
  EXPECT_EQ(store->local(notes[0].id)->rev, 3) << "the rows themselves are untouched";
  EXPECT_FALSE(store->base(notes[0].id)) << "items of an older store have no base until the next sync";
}

TEST_F(LocalStoreTest, TransactionsNestAndRollBack) {
  const Note outer = makeNote("outer", "alpha");
  const Note inner = makeNote("inner", "beta");
  {
    auto tx = store->transaction();
    store->saveNote(outer);
    {
      // Ends without a commit, which undoes the inner note but leaves the outer transaction open
      // for the write and commit that follow.
      auto nested = store->transaction();
      store->saveNote(inner);
    } // not committed: only the nested part goes
    store->setMeta("since", "5");
    tx.commit();
  }
  EXPECT_TRUE(store->note(outer.id));
  EXPECT_FALSE(store->note(inner.id));
  EXPECT_TRUE(store->searchNoteIds("beta").isEmpty());
  EXPECT_EQ(store->meta("since"), "5");

  {
    // The outermost transaction ends without a commit, so the note goes and the value of "since"
    // falls back to "5".
    auto tx = store->transaction();
    store->saveNote(inner);
    store->setMeta("since", "6");
  }
  EXPECT_FALSE(store->note(inner.id));
  EXPECT_EQ(store->meta("since"), "5");

  // A write whose index update fails leaves neither the row nor the index changed.
  Json broken = inner.toJson();
  // The title is a number, so the note cannot be decoded for the index. The row must then be
  // missing too, or the store would hold an item that the search and the lists know nothing of.
  broken["title"] = 1;
  EXPECT_THROW(store->applyRemote(inner.id, ItemKind::note, 3, broken), FormatError);
  EXPECT_FALSE(store->local(inner.id));
}

TEST_F(LocalStoreTest, OpeningMigratesOnlyOnce) {
  EXPECT_EQ(count("PRAGMA user_version"), 1);
  {
    // Asked without a value, this reports the mode and does not set it. The block ends the
    // statement before the schema is changed and the store closed.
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

TEST(LocalStoreOpen, DatabaseAndItsJournalFilesAreReadableByTheOwnerAlone) {
  constexpr QFileDevice::Permissions others =
      QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
  QTemporaryDir dir;
  const QString leftOpen = dir.filePath("old.db"); // a database of an earlier version, readable by everyone
  // The store is a temporary here and closes at the end of the statement, so the permissions are
  // changed on a file that is not in use.
  LocalStore::open(leftOpen)->saveNote(makeNote("old"));
  ASSERT_TRUE(QFile::setPermissions(leftOpen, QFile::permissions(leftOpen) | QFileDevice::ReadOther));

  for (const QString& path : {dir.filePath("fresh.db"), leftOpen}) {
    SCOPED_TRACE(path.toStdString());
    // Stays open through the checks below, because SQLite removes the log and shared-memory files
    // when the last connection closes.
    const auto store = LocalStore::open(path);
    store->saveNote(makeNote("secret")); // the write-ahead log and shared memory exist from here on
    for (const QString& file : {path, path + "-wal", path + "-shm"}) {
      ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
      // Opening must both create a new file without rights for others and take away the read right
      // that was added to the old one.
      EXPECT_EQ(QFile::permissions(file) & others, 0) << file.toStdString();
    }
  }
}

TEST(LocalStoreOpen, UnopenableFileThrows) {
  QTemporaryDir dir;
  // SQLite creates a missing file but not the folders above it, so opening fails, and the caller
  // gets an exception and not an empty pointer.
  EXPECT_THROW(LocalStore::open(dir.filePath("missing/folder/notes.db")), SqliteError);
}

} // namespace
} // namespace velmo
