/*
 * Exercises search over notes and tasks end to end: data is written through a LocalStore, then
 * read back by NoteSearch objects opened on the same database file. The two sides share only that
 * file, so bulk writes made in a transaction are committed before the search runs. Matches come
 * back as text plus mark positions, and the tests cut the marked runs out of the text to check
 * both at once. Each test gets its own temporary directory, so no notes carry over from one to the
 * next.
 */
#include "core/store/local_store.h"
#include "core/store/note_search.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// Puts the whole body into the first block of an empty document as a single insert, so a newline
// in the body does not split it into blocks. The id is already set on return, so a test can
// compare hits with it even though the caller does the saving.
Note makeNote(const QString& title, const std::string& body) {
  Note note = Note::create();
  note.title = title;
  note.doc = Note::emptyDoc();
  note.doc["document"]["children"][0]["data"]["delta"] = Json::array({Json::object({{"insert", body}})});
  return note;
}

// The marked runs of a text, in order.
QStringList marked(const QString& text, const QList<TextMark>& marks) {
  // Marks count QString units, not UTF-8 bytes, so a mark with start 0 and length 6 on "Список
  // покупок" yields "Список".
  QStringList runs;
  for (const TextMark& mark : marks)
    runs << text.mid(mark.start, mark.length);
  return runs;
}

// For searches that must run to the end: the answer is true however often the search asks.
const auto kAlwaysWanted = [] { return true; };

// Gives -1 when the query yields no row, so a missing result cannot pass for a count of zero.
qint64 count(SqliteDb& db, const char* sql) {
  auto q = db.query(sql);
  return q->step() ? q->integer(0) : -1;
}

class NoteSearchTest : public testing::Test {
protected:
  // The file name matters beyond this line: the test that reopens the store passes the same one to
  // get its data back.
  void SetUp() override { store = LocalStore::open(dir.filePath("notes.db")); }

  // Opens a new NoteSearch for each call and keeps only the notes. Tests that need tasks, the
  // corrected query or one long-lived connection call NoteSearch themselves.
  QList<NoteHit> find(const QString& query) { return NoteSearch(store->filePath()).find(query, kAlwaysWanted).notes; }

  // Declared before the store so that it is destroyed after it: the database closes before its
  // directory is deleted.
  QTemporaryDir dir;
  std::unique_ptr<LocalStore> store;
};

struct FragmentCase {
  const char* query;
  const char* title;         // the title of the one note found
  QStringList titleMarks;    // matched words of the title
  QStringList fragmentMarks; // matched words of the fragment
  const char* fragmentHas;   // a piece of the best fragment
};

TEST_F(NoteSearchTest, EachResultShowsItsBestFragmentWithTheMatchedWordsMarked) {
  // The notes are worded so that each query below fits exactly one of them; a shared word would
  // break the size check.
  store->saveNote(makeNote("Список покупок", "Зайти в магазин у дома и купить молоко, хлеб и сыр к ужину в пятницу"));
  store->saveNote(makeNote("Trip", "Before leaving check the passport, the tickets and the charger for the camera"));
  store->saveNote(makeNote("Молочная ферма", "Поездка на выходных"));

  // "pass" is only the start of a word, yet the whole "passport" is marked. "список хлеб" has one
  // word in the title and the other in the body, so a note matches when its fields together hold
  // all the words.
  const FragmentCase cases[] = {
      {"молоко", "Список покупок", {}, {"молоко"}, "купить молоко"},
      {"pass", "Trip", {}, {"passport"}, "the passport"},
      {"TICKETS charger", "Trip", {}, {"tickets", "charger"}, "tickets and the charger"},
      {"ферма", "Молочная ферма", {"ферма"}, {}, ""},
      {"список хлеб", "Список покупок", {"Список"}, {"хлеб"}, "хлеб"},
  };
  for (const FragmentCase& c : cases) {
    SCOPED_TRACE(c.query);
    const QList<NoteHit> hits = find(QString::fromUtf8(c.query));
    // An ASSERT, because the lines below index hits[0]. It leaves the whole test, so later cases
    // do not run after a failure here.
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].title, QString::fromUtf8(c.title));
    EXPECT_EQ(marked(hits[0].title, hits[0].titleMarks), c.titleMarks);
    EXPECT_EQ(marked(hits[0].fragment, hits[0].fragmentMarks), c.fragmentMarks);
    // Every string contains the empty one, so for "ферма" this passes regardless and the next
    // check does the work.
    EXPECT_TRUE(hits[0].fragment.contains(QString::fromUtf8(c.fragmentHas))) << hits[0].fragment.toStdString();
    // A fragment is present exactly when the body matched; a match in the title alone leaves it
    // empty.
    EXPECT_EQ(hits[0].fragment.isEmpty(), c.fragmentMarks.isEmpty());
    // The marker must be turned into positions and not left in the text shown.
    EXPECT_FALSE(hits[0].fragment.contains(NoteSearch::kMarkOpen));
  }
}

TEST_F(NoteSearchTest, AWordInAnotherFormFindsTheNoteWhenTheFormAsTypedFindsNothing) {
  const Note russian = makeNote("Заметка о поездке", "Купить билеты на поезд");
  const Note english = makeNote("Meeting notes", "Planning the garden");
  store->saveNote(russian);
  store->saveNote(english);
  // "note" already matches as the start of "notes". The others are not the beginning of any stored
  // word, as with "planned" against "Planning", so they need the search by word form.
  const struct {
    const char* query;
    QString found;
  } cases[] = {
      {"заметки", russian.id}, {"заметку", russian.id},  {"Поездкой", russian.id}, {"билетами", russian.id},
      {"note", english.id},    {"meetings", english.id}, {"gardens", english.id},  {"planned", english.id},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const QList<NoteHit> hits = find(QString::fromUtf8(c.query));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].id, c.found);
  }
  // A form that finds notes as typed is not widened.
  store->saveNote(makeNote("Notes", "notes"));
  // Both titles with "notes" match as typed.
  EXPECT_EQ(find("notes").size(), 2);
  EXPECT_TRUE(find("зебры").isEmpty());
}

TEST_F(NoteSearchTest, ALongBodyGivesAFragmentAroundTheMatchNotItsFirstLine) {
  // The filler adds 60 times 18 characters, so "walrus" starts more than 1,100 characters in. A
  // fragment under 200 characters cannot hold both it and the opening line.
  std::string body = "Opening line about nothing in particular.";
  for (int i = 0; i < 60; ++i)
    body += " filler words here";
  body += " the walrus appears at last";
  store->saveNote(makeNote("Long", body));

  const QList<NoteHit> hits = find("walrus");
  ASSERT_EQ(hits.size(), 1);
  EXPECT_FALSE(hits[0].fragment.contains("Opening"));
  EXPECT_EQ(marked(hits[0].fragment, hits[0].fragmentMarks), QStringList{"walrus"});
  EXPECT_LT(hits[0].fragment.size(), 200);
}

TEST_F(NoteSearchTest, AQueryNoLongerWantedStopsWithSearchCancelled) {
  {
    // One transaction spans all 3000 saves, and it must be committed before the search, which
    // reads through the file, can see them.
    auto tx = store->transaction();
    for (int i = 0; i < 3000; ++i)
      store->saveNote(makeNote(QStringLiteral("Note %1").arg(i), "common words in every note " + std::to_string(i)));
    tx.commit();
  }
  NoteSearch search(store->filePath());
  // The callback answers true on the first call and false from the second, since 2 < 2 fails. The
  // search therefore starts normally and is stopped while under way.
  int asked = 0;
  EXPECT_THROW(search.find("common", [&] { return ++asked < 2; }), SearchCancelled);
  // Shows that the search asked again after the first yes; giving up at once would leave the
  // counter at 1.
  EXPECT_GE(asked, 2);
  // The connection stays usable for the next query.
  EXPECT_EQ(search.find("common", kAlwaysWanted).notes.size(), NoteSearch::kMaxResults);
}

TEST_F(NoteSearchTest, ATermInMostNotesListsTheMostRecentlyAddedFirst) {
  QString last;
  {
    auto tx = store->transaction();
    // The <= is deliberate: it saves kMaxRankedMatches + 1 notes, one more than the limit, and all
    // of them match "shared".
    for (int i = 0; i <= NoteSearch::kMaxRankedMatches; ++i) {
      const Note note = makeNote(QStringLiteral("Note %1").arg(i), "shared");
      store->saveNote(note);
      // Overwritten on each pass, so it ends as the id of the note saved last, the one expected in
      // front.
      last = note.id;
    }
    tx.commit();
  }
  const QList<NoteHit> hits = find("shared");
  ASSERT_EQ(hits.size(), NoteSearch::kMaxResults);
  EXPECT_EQ(hits.front().id, last);
}

// The due date is fixed so that a test can check it after the trip through the database. Absent
// details stay nullopt and are not an empty string.
Task makeTask(const QString& title, std::optional<QString> details = std::nullopt, bool done = false) {
  Task task;
  task.id = newId();
  task.title = title;
  task.details = std::move(details);
  task.done = done;
  task.due = QDate(2031, 5, 14);
  task.createdAt = task.updatedAt = Timestamp::now();
  return task;
}

TEST_F(NoteSearchTest, TasksAreFoundByTitleAndDetailsOpenOnesFirstAndFollowEveryWrite) {
  // The done task is saved first, so plain saving order would list it first and fail the check on
  // order. It matches by title, the open one by details only, which covers both fields.
  Task done = makeTask("Оплатить счёт за газ", std::nullopt, true);
  Task open = makeTask("Позвонить", QStringLiteral("Спросить про счёт и договор аренды"));
  Task other = makeTask("Walk the dog");
  for (const Task& task : {done, open, other})
    store->saveTask(task);

  const QList<TaskHit> hits = NoteSearch(store->filePath()).find(QStringLiteral("счёт"), kAlwaysWanted).tasks;
  ASSERT_EQ(hits.size(), 2);
  EXPECT_EQ(hits[0].task.id, open.id) << "open tasks before done ones";
  EXPECT_EQ(hits[0].task.details, open.details);
  EXPECT_EQ(hits[0].task.due, QDate(2031, 5, 14));
  EXPECT_TRUE(hits[0].titleMarks.isEmpty());
  EXPECT_EQ(marked(hits[0].fragment, hits[0].fragmentMarks), QStringList{"счёт"});
  EXPECT_EQ(hits[1].task.id, done.id);
  EXPECT_TRUE(hits[1].task.done);
  EXPECT_EQ(marked(hits[1].task.title, hits[1].titleMarks), QStringList{"счёт"});
  EXPECT_TRUE(hits[1].fragment.isEmpty());

  // Searches through a new NoteSearch on each call, so every check below reads the state left by
  // the write just before it.
  const auto foundIds = [&](const char* query) {
    QStringList ids;
    for (const TaskHit& hit : NoteSearch(store->filePath()).find(QString::fromUtf8(query), kAlwaysWanted).tasks)
      ids << hit.task.id;
    return ids;
  };
  // Drops "счёт" from the details, the only place where this task had it.
  open.details = QStringLiteral("Спросить про договор");
  store->saveTask(open);
  EXPECT_EQ(foundIds("счёт"), QStringList{done.id}) << "an edit re-indexes the task";
  done.trashedAt = Timestamp::now();
  store->saveTask(done);
  EXPECT_TRUE(foundIds("счёт").isEmpty()) << "a trashed task is not found";
  done.trashedAt.reset();
  store->saveTask(done);
  EXPECT_EQ(foundIds("счёт"), QStringList{done.id}) << "a restored one is again";
  store->deleteForever(done.id, ItemKind::task);
  EXPECT_TRUE(foundIds("счёт").isEmpty());
  // The payload is built from a task with a fresh id of its own, yet the hit must carry other.id:
  // the id passed as an argument decides which task changes.
  store->applyRemote(other.id, ItemKind::task, 4, makeTask("Walk the cat").toJson());
  EXPECT_EQ(foundIds("cat"), QStringList{other.id}) << "a change pulled by sync re-indexes the task";
  // With nullopt in place of content the task is gone from the results.
  store->applyRemote(other.id, ItemKind::task, 5, std::nullopt);
  EXPECT_TRUE(foundIds("cat").isEmpty());
}

// A vault to misspell words against: each case names the note (or task) it should still find.
class TypoTest : public NoteSearchTest {
protected:
  // The base SetUp has to run first, because it opens the store that the saves below use.
  void SetUp() override {
    NoteSearchTest::SetUp();
    kingfisher = makeNote("Kingfisher by the river", "Seen at dawn near the old mill");
    russian = makeNote("Заметка о поездке", "Купить билеты на поезд");
    meeting = makeNote("Meeting with the accountant", "Bring the receipts");
    for (const Note& note : {kingfisher, russian, meeting})
      store->saveNote(note);
    passport = makeTask("Renew passport");
    store->saveTask(passport);
  }

  // Kept as members so that tests can compare ids, or change a note and save it again under the
  // same id.
  Note kingfisher;
  Note russian;
  Note meeting;
  Task passport;
};

TEST_F(TypoTest, AMisspeltWordFindsWhatTheNearestWordOfTheVaultFinds) {
  // "kngfishr" lacks two letters and is still corrected, while "kxyzfisher" has three replaced and
  // is not. "kng" is one letter from "king" but too short to be tried. "kingfsh" becomes
  // "kingfish", not the full word: a half-typed word is corrected only as far as it was typed. In
  // "river kingfisjer" the good word stays as it is.
  const struct {
    const char* kind;
    const char* query;
    const char* corrected; // "" when the query finds nothing, corrected or not
  } cases[] = {
      {"substitution", "kingfisjer", "kingfisher"},
      {"insertion", "kingffisher", "kingfisher"},
      {"deletion", "kingfsher", "kingfisher"},
      {"transposition", "kignfisher", "kingfisher"},
      {"two edits", "kngfishr", "kingfisher"},
      {"capitals", "KINGFISJER", "kingfisher"},
      {"half typed", "kingfsh", "kingfish"},
      {"one word of two", "river kingfisjer", "river kingfisher"},
      {"Cyrillic substitution", "заметва", "заметка"},
      {"Cyrillic deletion", "зметка", "заметка"},
      {"Cyrillic transposition", "змаетка", "заметка"},
      {"Cyrillic, another form", "замеки", "заметка"},
      {"a task", "pasport", "passport"},
      {"three edits are too many", "kxyzfisher", ""},
      {"a short word is left alone", "kng", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ": " + c.query);
    const SearchResult found = NoteSearch(store->filePath()).find(QString::fromUtf8(c.query), kAlwaysWanted);
    EXPECT_EQ(found.correctedQuery, QString::fromUtf8(c.corrected));
    if (*c.corrected == 0) {
      EXPECT_EQ(found.size(), 0);
    } else {
      // The size counts tasks as well as notes, so the "pasport" case passes with one task and no
      // note.
      ASSERT_EQ(found.size(), 1);
    }
  }
  const SearchResult note = NoteSearch(store->filePath()).find(QStringLiteral("kingfisjer"), kAlwaysWanted);
  ASSERT_EQ(note.notes.size(), 1);
  EXPECT_EQ(note.notes[0].id, kingfisher.id);
  // The marks follow the corrected word but are cut from the stored title, so the capital letter
  // remains.
  EXPECT_EQ(marked(note.notes[0].title, note.notes[0].titleMarks), QStringList{"Kingfisher"});
  const SearchResult task = NoteSearch(store->filePath()).find(QStringLiteral("pasport"), kAlwaysWanted);
  ASSERT_EQ(task.tasks.size(), 1);
  EXPECT_EQ(task.tasks[0].task.id, passport.id);
}

TEST_F(TypoTest, AWordThatFindsNotesAsTypedIsNotCorrected) {
  const SearchResult found = NoteSearch(store->filePath()).find(QStringLiteral("river"), kAlwaysWanted);
  EXPECT_TRUE(found.correctedQuery.isEmpty());
  EXPECT_EQ(found.size(), 1);
}

TEST_F(TypoTest, TheVocabularyFollowsEditsDeletionsAndSync) {
  // One search stays open across all the writes, so a word list read once at opening would fail
  // the checks below.
  NoteSearch search(store->filePath());
  const auto correction = [&](const char* query) {
    return search.find(QString::fromUtf8(query), kAlwaysWanted).correctedQuery;
  };
  EXPECT_EQ(correction("kingfisjer"), "kingfisher");
  // Only the title held "kingfisher", so after this save no note in the vault has the word.
  kingfisher.title = QStringLiteral("Heron by the river");
  store->saveNote(kingfisher);
  EXPECT_EQ(correction("kingfisjer"), "") << "the word left with the edit";
  EXPECT_EQ(correction("herpn"), "heron") << "and the new one came";
  store->deleteForever(kingfisher.id, ItemKind::note);
  EXPECT_EQ(correction("herpn"), "");
  // Never passed to saveNote: its words can reach the vocabulary only through applyRemote.
  const Note pulled = makeNote("Nightingale", "heard at night");
  store->applyRemote(pulled.id, ItemKind::note, 7, pulled.toJson());
  EXPECT_EQ(correction("nightingal"), "") << "a prefix of a word is no typo";
  EXPECT_EQ(correction("nihgtingale"), "nightingale") << "a note pulled by sync brings its words";
  // Trashes a copy, which has the same id, so the save replaces the stored note and the member
  // stays unchanged.
  Note trashed = russian;
  trashed.trashedAt = Timestamp::now();
  store->saveNote(trashed);
  EXPECT_EQ(correction("зметка"), "") << "a trashed note's words are not offered";
  store->wipe();
  // Expecting 0 also proves that the table still exists and can be queried after the wipe.
  EXPECT_EQ(count(store->database(), "SELECT count(*) FROM search_words"), 0);
}

TEST_F(NoteSearchTest, YoAndYeAreOneLetterAndTheTextKeepsItsYo) {
  store->saveNote(makeNote("Ёлка", "Нарядить ёлку к празднику"));
  // "елка" and "ЁЛКА" match the title once ё and е are treated alike, "Елку" matches the body, and
  // "ёлки" occurs nowhere and needs another form of the word.
  for (const char* query : {"елка", "ЁЛКА", "Елку", "ёлки"}) {
    SCOPED_TRACE(query);
    const QList<NoteHit> hits = find(QString::fromUtf8(query));
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].title, "Ёлка");
  }
  const QList<NoteHit> hits = find(QStringLiteral("елку"));
  ASSERT_EQ(hits.size(), 1);
  // The query is typed with е, but the run is cut from the stored text and so keeps its ё.
  EXPECT_EQ(marked(hits[0].fragment, hits[0].fragmentMarks), QStringList{"ёлку"});
}

TEST_F(NoteSearchTest, AStoreIndexedWithoutFoldingIsIndexedAgainWhenOpened) {
  const Note note = makeNote("Ёжик", "в тумане");
  store->saveNote(note);
  // Puts the file into the state to be repaired: an index table whose tokenizer has no folding of
  // ё, and no word table at all.
  store->database().exec(R"sql(
DROP TABLE notes_fts;
CREATE VIRTUAL TABLE notes_fts USING fts5(id UNINDEXED, title, body, tokenize='unicode61 remove_diacritics 2');
DROP TABLE search_words;
)sql");
  {
    // Copies the rowid from items so that the index row still lines up with its note. The block
    // ends the statement's life before the store is closed.
    auto insert = store->database().query("INSERT INTO notes_fts(rowid, id, title, body) "
                                          "SELECT rowid, id, 'Ёжик', 'в тумане' FROM items WHERE id = ?");
    insert->bind(1, note.id).run();
  }
  // Closes the old store first. Assignment alone would open the new one while the old one still
  // held the file.
  store.reset();
  store = LocalStore::open(dir.filePath("notes.db"));
  ASSERT_EQ(find("ежик").size(), 1);
  EXPECT_EQ(find("ежик")[0].title, "Ёжик");
  // The words are stored lower-case and folded, so "Ёжик" must be present as "ежик".
  EXPECT_EQ(count(store->database(), "SELECT count(*) FROM search_words WHERE word IN ('ежик', 'тумане')"), 2);
  EXPECT_EQ(NoteSearch(store->filePath()).find("ежки", kAlwaysWanted).correctedQuery, "ежик");
}

TEST_F(NoteSearchTest, OperatorsNarrowTheResultsAndCombineWithWords) {
  const Folder birds{.id = newId(), .name = "Birds", .parentId = std::nullopt, .order = 0};
  const Folder travel{.id = newId(), .name = "Travel", .parentId = std::nullopt, .order = 1};
  // Lies inside Travel, so "in:Travel" finds the trip note only if the filter also covers
  // subfolders.
  const Folder spring{.id = newId(), .name = "Spring launch", .parentId = travel.id, .order = 2};
  for (const Folder& folder : {birds, travel, spring})
    store->saveFolder(folder);
  Note kingfisher = makeNote("Kingfisher by the river", "Seen at dawn near the old mill");
  kingfisher.folderId = birds.id;
  // Tags are stored with and without a leading #, and in mixed case; "#tra" and "#WATCH" must
  // match either way.
  kingfisher.tags = {"nature", "Watch"};
  Note trip = makeNote("River trip plan", "Pack the kingfisher book and the map");
  trip.folderId = spring.id;
  trip.tags = {"#travel"};
  const Note mill = makeNote("Mill history", "The old mill by the river was built in 1820");
  for (const Note& note : {kingfisher, trip, mill})
    store->saveNote(note);
  store->saveTask(makeTask("Renew passport", QStringLiteral("before the river trip")));

  // "river" is in all three notes and "kingfisher" in two, so "river -kingfisher" leaves only
  // "Mill history". The unclosed quote in "old mi is read as a phrase whose last word is
  // unfinished. A folder that does not exist gives no results; the filter is not dropped.
  const struct {
    const char* query;
    QStringList titles; // in any order
  } cases[] = {
      {"\"old mill\"", {"Kingfisher by the river", "Mill history"}},
      {"\"mill old\"", {}},
      {"\"old mi", {"Kingfisher by the river", "Mill history"}},
      {"river -kingfisher", {"Mill history"}},
      {"kingfisher -mill", {"River trip plan"}},
      {"-kingfisher", {"Mill history"}},
      {"\"old mill\" -kingfisher", {"Mill history"}},
      {"in:birds", {"Kingfisher by the river"}},
      {"in:Travel", {"River trip plan"}},
      {"in:\"spring launch\"", {"River trip plan"}},
      {"IN:spr", {"River trip plan"}},
      {"в:birds river", {"Kingfisher by the river"}},
      {"in:nowhere river", {}},
      {"#nature", {"Kingfisher by the river"}},
      {"#WATCH", {"Kingfisher by the river"}},
      {"#tra", {"River trip plan"}},
      {"river #travel", {"River trip plan"}},
      {"river #nature in:birds -dawn", {}},
  };
  NoteSearch search(store->filePath());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const SearchResult found = search.find(QString::fromUtf8(c.query), kAlwaysWanted);
    QStringList titles;
    for (const NoteHit& hit : found.notes)
      titles << hit.title;
    // Both lists are sorted because ranking is not under test here.
    titles.sort();
    QStringList expected = c.titles;
    expected.sort();
    EXPECT_EQ(titles, expected);
    // Holds for the empty results too: "mill old" in quotes finds nothing and still offers no
    // correction.
    EXPECT_TRUE(found.correctedQuery.isEmpty());
  }
  // Tasks have no folders or tags: a filter leaves them out; a phrase finds them.
  EXPECT_EQ(search.find("river", kAlwaysWanted).tasks.size(), 1);
  EXPECT_TRUE(search.find("river in:travel", kAlwaysWanted).tasks.isEmpty());
  EXPECT_EQ(search.find("\"river trip\"", kAlwaysWanted).tasks.size(), 1);
  // The task has "river" in its details and "passport" in its title, so an exclusion has to look
  // at both fields.
  EXPECT_TRUE(search.find("river -passport", kAlwaysWanted).tasks.isEmpty());
}

TEST_F(NoteSearchTest, ThePickerKeepsNotesWhoseTitleOrPreviewContainsTheTextOrWhoseTextHasItsWords) {
  const Note plan = makeNote("Weekly Plan", "monday review");
  const Note recipes = makeNote("Рецепты", "Борщ");
  const Note untitled = makeNote("", "deep text");
  const Note other = makeNote("Other", "first line\nlater line");
  // Its title contains "eek" too, so that case also shows that trashed notes are left out.
  Note trashed = makeNote("Weekly trashed", "");
  trashed.trashedAt = Timestamp::now();
  for (const Note& note : {plan, recipes, untitled, other, trashed})
    store->saveNote(note);
  // Blank text picks nothing, not everything. "eek" sits in the middle of "Weekly", which a search
  // by word beginnings would miss, so the title is compared as plain text.
  const struct {
    const char* text;
    QStringList ids;
  } cases[] = {
      {"   ", {}},
      {" plan ", {plan.id}},
      {"eek", {plan.id}},
      {"РЕЦЕПТ", {recipes.id}},
      {"борщ", {recipes.id}},
      {"REVIEW", {plan.id}},
      {"later line", {other.id}},
      {"deep", {untitled.id}},
      {"nothing", {}},
  };
  NoteSearch search(store->filePath());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Compares the lists in order, but no case expects more than one id, so the order of picks is
    // not tested.
    EXPECT_EQ(search.pickNotes(QString::fromUtf8(c.text), kAlwaysWanted), c.ids);
  }
}

TEST_F(NoteSearchTest, SeesWritesTheStoreMadeAfterItOpened) {
  // Opened before anything is saved and kept throughout, so each later find must pick up the
  // latest write without reopening.
  NoteSearch search(store->filePath());
  EXPECT_TRUE(search.find("heron", kAlwaysWanted).notes.isEmpty());
  Note note = makeNote("Birds", "a grey heron");
  store->saveNote(note);
  ASSERT_EQ(search.find("heron", kAlwaysWanted).notes.size(), 1);
  note.trashedAt = Timestamp::now();
  store->saveNote(note);
  EXPECT_TRUE(search.find("heron", kAlwaysWanted).notes.isEmpty());
}

} // namespace
} // namespace velmo
