/*
 * Exercises note search against a database file in a temporary directory. The store writes notes
 * to the file and the search object, given just its path, reads them through its own connection,
 * so a note has to be saved, and its transaction committed, before a query can find it. Between
 * them the tests cover marked words and fragments, other word forms, cancelling, large result sets
 * and writes made after the search was opened.
 */
#include "core/store/local_store.h"
#include "core/store/note_search.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// The note is not saved here. The body replaces the delta of the empty document's first block, so
// this depends on that document having the path document, children, 0, data.
Note makeNote(const QString& title, const std::string& body) {
  Note note = Note::create();
  note.title = title;
  note.doc = Note::emptyDoc();
  note.doc["document"]["children"][0]["data"]["delta"] = Json::array({Json::object({{"insert", body}})});
  return note;
}

// The marked runs of a text, in order.
QStringList marked(const QString& text, const QList<TextMark>& marks) {
  QStringList runs;
  // Marks count in QString units, as mid does; offsets counted in UTF-8 bytes would cut the
  // Cyrillic words in the wrong places.
  for (const TextMark& mark : marks)
    runs << text.mid(mark.start, mark.length);
  return runs;
}

const auto kAlwaysWanted = [] { return true; };

class NoteSearchTest : public testing::Test {
protected:
  void SetUp() override { store = LocalStore::open(dir.filePath("notes.db")); }

  // Opens a new search for each query. Tests about one connection living across several queries
  // create their own NoteSearch instead.
  QList<NoteHit> find(const QString& query) { return NoteSearch(store->filePath()).find(query, kAlwaysWanted); }

  // Declared before store, so it is destroyed after it: the store is gone before the directory and
  // its database file are removed.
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
  store->saveNote(makeNote("Список покупок", "Зайти в магазин у дома и купить молоко, хлеб и сыр к ужину в пятницу"));
  store->saveNote(makeNote("Trip", "Before leaving check the passport, the tickets and the charger for the camera"));
  store->saveNote(makeNote("Молочная ферма", "Поездка на выходных"));

  // "pass" matches the start of a word, yet the whole word "passport" is marked. Case is ignored,
  // and the words of one query may match in different places: "список" in the title and "хлеб" in
  // the body.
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
    // Must be an ASSERT, since the lines below index hits[0] and an empty list has no such
    // element.
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].title, QString::fromUtf8(c.title));
    EXPECT_EQ(marked(hits[0].title, hits[0].titleMarks), c.titleMarks);
    EXPECT_EQ(marked(hits[0].fragment, hits[0].fragmentMarks), c.fragmentMarks);
    EXPECT_TRUE(hits[0].fragment.contains(QString::fromUtf8(c.fragmentHas))) << hits[0].fragment.toStdString();
    // The fragment is filled exactly when the body has a match; a match in the title alone leaves
    // it empty.
    EXPECT_EQ(hits[0].fragment.isEmpty(), c.fragmentMarks.isEmpty());
    EXPECT_FALSE(hits[0].fragment.contains(NoteSearch::kMarkOpen));
  }
}

TEST_F(NoteSearchTest, AWordInAnotherFormFindsTheNoteWhenTheFormAsTypedFindsNothing) {
  const Note russian = makeNote("Заметка о поездке", "Купить билеты на поезд");
  const Note english = makeNote("Meeting notes", "Planning the garden");
  store->saveNote(russian);
  store->saveNote(english);
  // "planned" is not a beginning of "Planning", so prefix matching cannot find it; the two have to
  // be reduced to a common stem. The Russian rows do the same with case endings.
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
  // The two hits are "Meeting notes" and the note just added.
  EXPECT_EQ(find("notes").size(), 2);
  EXPECT_TRUE(find("зебры").isEmpty());
}

TEST_F(NoteSearchTest, ALongBodyGivesAFragmentAroundTheMatchNotItsFirstLine) {
  // The filler puts 1080 characters between the opening line and the match, so a fragment under
  // 200 characters cannot hold both.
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
    auto tx = store->transaction();
    for (int i = 0; i < 3000; ++i)
      store->saveNote(makeNote(QStringLiteral("Note %1").arg(i), "common words in every note " + std::to_string(i)));
    tx.commit();
  }
  NoteSearch search(store->filePath());
  int asked = 0;
  // The callback answers true the first time and false the second, so the search is stopped
  // partway through, not before it starts.
  EXPECT_THROW(search.find("common", [&] { return ++asked < 2; }), SearchCancelled);
  EXPECT_GE(asked, 2);
  // The connection stays usable for the next query.
  EXPECT_EQ(search.find("common", kAlwaysWanted).size(), NoteSearch::kMaxResults);
}

TEST_F(NoteSearchTest, ATermInMostNotesListsTheMostRecentlyAddedFirst) {
  QString last;
  {
    auto tx = store->transaction();
    // The <= saves one note more than kMaxRankedMatches, just enough to pass the limit. The bodies
    // are identical, so the order has to come from when the notes were added.
    for (int i = 0; i <= NoteSearch::kMaxRankedMatches; ++i) {
      const Note note = makeNote(QStringLiteral("Note %1").arg(i), "shared");
      store->saveNote(note);
      last = note.id;
    }
    tx.commit();
  }
  const QList<NoteHit> hits = find("shared");
  ASSERT_EQ(hits.size(), NoteSearch::kMaxResults);
  EXPECT_EQ(hits.front().id, last);
}

TEST_F(NoteSearchTest, SeesWritesTheStoreMadeAfterItOpened) {
  NoteSearch search(store->filePath());
  // Querying before the save makes sure the connection has already been used, so a view of the
  // data kept from this first query would show up as a missing hit below.
  EXPECT_TRUE(search.find("heron", kAlwaysWanted).isEmpty());
  Note note = makeNote("Birds", "a grey heron");
  store->saveNote(note);
  ASSERT_EQ(search.find("heron", kAlwaysWanted).size(), 1);
  // Saving the same note again with trashedAt set must take it out of the results, again through
  // the connection opened earlier.
  note.trashedAt = Timestamp::now();
  store->saveNote(note);
  EXPECT_TRUE(search.find("heron", kAlwaysWanted).isEmpty());
}

} // namespace
} // namespace velmo
