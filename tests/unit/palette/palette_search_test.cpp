#include "core/store/model.h"
#include "core/store/note_title.h"
#include "features/palette/fuzzy_match.h"
#include "features/palette/palette_index.h"
#include "features/palette/palette_search.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

QString fold(const char* text) {
  return FuzzyMatch::fold(QString::fromUtf8(text));
}

std::optional<int> score(const char* query, const char* text) {
  return FuzzyMatch::score(fold(query), fold(text));
}

TEST(FuzzyMatch, MatchesLettersInOrderAndRanksRunsStartsAndShortTitlesHigher) {
  // None when the letters are not there in order.
  EXPECT_FALSE(score("xyz", "New note"));
  EXPECT_FALSE(score("ton", "note"));
  EXPECT_EQ(score("", "anything"), 0);
  // Case and "ё" do not matter.
  EXPECT_TRUE(score("ЁЛКА", "Ёлка и ель"));
  EXPECT_TRUE(score("елка", "ёлка"));

  // Each pair: the first title must rank above the second for the query.
  struct Case {
    const char* query;
    const char* better;
    const char* worse;
  };
  const Case cases[] = {
      {"plan", "Plan for May", "Weekly plan"},             // at the start before at a word
      {"plan", "Weekly plan", "Explanation"},              // at a word before inside one
      {"plan", "Plan", "Plan for the whole of next year"}, // the shorter title
      {"nn", "New note", "Unknown"},                       // word starts before letters inside words
      {"wp", "Weekly plan", "Sweep"},                      // initials before scattered letters
      {"note", "Notebook", "N o t e"},                     // one piece before scattered letters
      {"зам", "Заметки", "Рецепт заморозки"},
  };
  for (const Case& c : cases) {
    const auto better = score(c.query, c.better);
    const auto worse = score(c.query, c.worse);
    ASSERT_TRUE(better && worse) << c.query << ": " << c.better << " / " << c.worse;
    EXPECT_GT(*better, *worse) << c.query << ": " << c.better << " / " << c.worse;
  }
}

TEST(FuzzyMatch, PositionsMarkTheMatchThatWasScored) {
  struct Case {
    const char* query;
    const char* text;
    QList<qsizetype> positions;
  };
  const Case cases[] = {
      {"plan", "weekly plan", {7, 8, 9, 10}},
      {"nn", "new note", {0, 4}},
      {"wp", "weekly plan", {0, 7}},
      {"ab", "xa-a b", {3, 5}}, // the later "a" starts a word and still leaves the "b"
      {"xyz", "new note", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FuzzyMatch::positions(fold(c.query), fold(c.text)), c.positions) << c.query << " in " << c.text;
  }
}

std::vector<PaletteEntry> entries(std::initializer_list<const char*> titles) {
  QList<NoteTitle> notes;
  for (const char* title : titles)
    notes.append({QString::fromUtf8(title), QString::fromUtf8(title), {}, false, {}});
  return PaletteIndex::entriesOf(notes, {}, {});
}

QStringList titlesOf(const std::vector<PaletteEntry>& list, const QList<PaletteHit>& hits) {
  QStringList out;
  for (const PaletteHit& hit : hits)
    out << list[hit.index].title;
  return out;
}

TEST(PaletteSearch, GivesTheBestFirstInListOrderOnTiesAndNarrowsAsTheQueryGrows) {
  const std::vector<PaletteEntry> list =
      entries({"Weekly plan", "Plan for May", "Groceries", "Plan for June", "Explanation", "Meeting notes"});
  PaletteSearch<PaletteEntry> search;
  EXPECT_EQ(titlesOf(list, search.find(list, fold("plan"), 10)),
            (QStringList{"Plan for May", "Plan for June", "Weekly plan", "Explanation"}));
  EXPECT_EQ(titlesOf(list, search.find(list, fold("plan"), 2)), (QStringList{"Plan for May", "Plan for June"}));
  EXPECT_EQ(titlesOf(list, search.find(list, QString(), 3)), (QStringList{"Weekly plan", "Plan for May", "Groceries"}));

  // Typing on looks only at what matched before, and gives what a search from scratch gives.
  const char* typed[] = {"p",       "pl",         "pla",         "plan", "plan ", "plan f",
                         "plan fo", "plan for j", "plan for ju", "pl",   "m"};
  for (const char* query : typed) {
    PaletteSearch<PaletteEntry> fresh;
    EXPECT_EQ(titlesOf(list, search.find(list, fold(query), 10)), titlesOf(list, fresh.find(list, fold(query), 10)))
        << query;
  }

  // New contents under the same query: after reset() the whole list is looked at again.
  std::vector<PaletteEntry> changed = list;
  search.find(changed, fold("gro"), 10);
  changed[0].title = changed[0].key = QStringLiteral("grocery list");
  search.reset();
  EXPECT_EQ(titlesOf(changed, search.find(changed, fold("groc"), 10)), (QStringList{"Groceries", "grocery list"}));
}

TEST(PaletteSearch, KeepsToTheWantedKinds) {
  Folder folder{QStringLiteral("f1"), QStringLiteral("Plans"), std::nullopt, 0};
  Task task;
  task.id = QStringLiteral("t1");
  task.title = QStringLiteral("Plan the trip");
  const QList<NoteTitle> notes = {{QStringLiteral("n1"), QStringLiteral("Plan"), QStringLiteral("f1"), true, {}}};
  const std::vector<PaletteEntry> list = PaletteIndex::entriesOf(notes, {folder}, {task});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].detail, QStringLiteral("Plans")); // a note names its folder
  PaletteSearch<PaletteEntry> search;
  EXPECT_EQ(search.find(list, fold("plan"), 10).size(), 3);
  PaletteSearch<PaletteEntry> notesOnly;
  const QList<PaletteHit> hits =
      notesOnly.find(list, fold("plan"), 10, [](const PaletteEntry& e) { return e.kind == PaletteKind::note; });
  ASSERT_EQ(hits.size(), 1);
  EXPECT_EQ(list[hits[0].index].id, QStringLiteral("n1"));
}

} // namespace
} // namespace velmo
