/*
 * Checks the Vocabulary's search for near words against a slow reference that fills the full edit
 * table for each word it is given. distancesToStarts gives the distance from a term to each start
 * of a word, plainNear turns these into the expected hits, and the test compares them with
 * Vocabulary::near one by one and in order. The words pass through a real database: one connection
 * writes them and refresh reads them through another.
 */
#include "core/store/sqlite_db.h"
#include "core/store/vocabulary.h"

#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <tuple>
#include <vector>

namespace velmo::testing {
namespace {

// The whole table of the optimal string alignment distance, with nothing skipped: what the vocabulary's walk over
// shared starts must agree with.
std::vector<int> distancesToStarts(const QString& term, const QString& word) {
  const qsizetype m = term.size();
  const qsizetype n = word.size();
  std::vector<std::vector<int>> d(static_cast<std::size_t>(m + 1), std::vector<int>(static_cast<std::size_t>(n + 1)));
  for (qsizetype i = 0; i <= m; ++i)
    for (qsizetype j = 0; j <= n; ++j) {
      int& cell = d[i][j];
      if (i == 0 || j == 0) {
        cell = static_cast<int>(i + j);
        continue;
      }
      cell = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (term[i - 1] == word[j - 1] ? 0 : 1)});
      // Two swapped neighbours cost one edit: for plna and plan the last cell becomes d[2][2] + 1
      // = 1, where replacing both letters would cost 2.
      if (i > 1 && j > 1 && term[i - 1] == word[j - 2] && term[i - 2] == word[j - 1])
        cell = std::min(cell, d[i - 2][j - 2] + 1);
    }
  return d[static_cast<std::size_t>(m)]; // [j]: the distance of the term to the word's first j characters
}

// Keeps the order of `words` and gives at most one hit per word: the whole word if it is near
// enough, else its best start when `prefixes` is set.
std::vector<Vocabulary::Near> plainNear(const QStringList& words, const QString& term, int maxEdits, bool prefixes) {
  std::vector<Vocabulary::Near> found;
  for (const QString& word : words) {
    const std::vector<int> d = distancesToStarts(term, word);
    const int n = static_cast<int>(word.size());
    const int m = static_cast<int>(term.size());
    if (!prefixes && std::abs(n - m) > maxEdits) continue;
    // Even the whole word would need more than maxEdits added letters, and its starts are shorter
    // still.
    if (n < m - maxEdits) continue;
    // A distance of 0 is no hit. The whole word wins over its starts: with 2 edits allowed, week
    // finds weekly at 2, although the start week fits exactly.
    if (d[n] >= 1 && d[n] <= maxEdits) {
      found.push_back({word, d[n], false});
      continue;
    }
    int best = maxEdits + 1;
    int length = 0;
    for (int j = 1; j <= n; ++j)
      if (d[j] < best || (d[j] == best && std::abs(j - m) < std::abs(length - m))) {
        best = d[j];
        length = j;
      }
    // A best of 0 means the word begins with the term itself, as kingdom does with kin, and gives
    // no hit. Neither does a start of under three letters.
    if (prefixes && best >= 1 && best <= maxEdits && length < n && length >= 3)
      found.push_back({word.left(length), best, true});
  }
  return found;
}

TEST(VocabularyTest, FindsWhatAFullTableFindsInTheVocabularysOrder) {
  // Words sharing long starts, in no alphabetical order, some near each term and some a start away from it; words
  // added after the first read join the order.
  const QStringList first = {"weekly",   "week",       "weekend",  "weeknight", "weak",     "wreck",   "meekly",
                             "kingfish", "kingfisher", "kingdom",  "king",      "kinfolk",  "заметка", "заметки",
                             "замета",   "земля",      "заметный", "weekday",   "weeklies", "plan",    "plane",
                             "planning", "paragraph",  "paragon",  "parade",    "topic42",  "topic4",  "tropic"};
  const QStringList later = {"weeks", "kingfishers", "заметочка", "planet", "wekly", "aweek"};
  QTemporaryDir dir;
  // The store writes, the search connection reads: a connection sees others' changes as a new data version.
  SqliteDb db(dir.filePath(QStringLiteral("words.db")));
  SqliteDb reader(dir.filePath(QStringLiteral("words.db")));
  db.exec("CREATE TABLE search_words (id INTEGER PRIMARY KEY AUTOINCREMENT, word TEXT NOT NULL UNIQUE, "
          "items INTEGER NOT NULL)");
  const auto add = [&](const QStringList& words) {
    for (const QString& word : words) {
      auto q = db.query("INSERT INTO search_words(word, items) VALUES(?, 1)");
      q->bind(1, word);
      q->run();
    }
  };
  Vocabulary vocabulary;
  add(first);
  vocabulary.refresh(reader);
  add(later);
  vocabulary.refresh(reader);
  ASSERT_EQ(vocabulary.size(), first.size() + later.size());

  // The ids rise as words are inserted, so this is the order near must return them in.
  const QStringList all = first + later;
  for (const char* term : {"wekly", "weekyl", "week", "kingfisjer", "kngfisher", "kin", "заметкп", "зметка", "plna",
                           "paragarph", "topic", "xyz", "weeklyy"}) {
    for (const auto& [edits, prefixes] :
         {std::tuple(1, false), std::tuple(2, false), std::tuple(1, true), std::tuple(2, true)}) {
      // The leading :: is needed, because plain testing would mean the enclosing velmo::testing
      // here.
      SCOPED_TRACE(::testing::Message() << term << " edits " << edits << " prefixes " << prefixes);
      const QString folded = QString::fromUtf8(term);
      const auto expected = plainNear(all, folded, edits, prefixes);
      const auto found = vocabulary.near(folded, edits, prefixes);
      // Ends the test on a mismatch, since the loop below indexes both lists by the length of one.
      ASSERT_EQ(found.size(), expected.size());
      for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].word, expected[i].word);
        EXPECT_EQ(found[i].edits, expected[i].edits);
        EXPECT_EQ(found[i].prefix, expected[i].prefix);
      }
    }
  }
}

} // namespace
} // namespace velmo::testing
