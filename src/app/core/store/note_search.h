#pragma once

#include "core/store/model.h"
#include "core/store/note_summary.h"
#include "core/store/search_query.h"
#include "core/store/search_words.h"
#include "core/store/sqlite_db.h"
#include "core/store/vocabulary.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace velmo {

// One note found by a query: its id, its title with the matched words marked, and the best matching fragment of
// its text with the matched words marked ("" when only the title matched).
struct NoteHit {
  QString id;
  QString title;
  QList<TextMark> titleMarks;
  QString fragment;
  QList<TextMark> fragmentMarks;
  // The note's list row, read with the match; none for a note that has none (written behind the store's back).
  std::optional<NoteSummary> summary;
};

// One task found by a query, with the matched words of its title marked and the best matching fragment of its
// details ("" when only the title matched).
struct TaskHit {
  Task task;
  QList<TextMark> titleMarks;
  QString fragment;
  QList<TextMark> fragmentMarks;
};

// What one query found.
struct SearchResult {
  QList<NoteHit> notes;
  QList<TaskHit> tasks;
  // When the query as typed found (almost) nothing and one with misspelt words corrected found more: that query,
  // whose results these are. Empty otherwise.
  QString correctedQuery;

  qsizetype size() const { return notes.size() + tasks.size(); }
};

// Thrown by NoteSearch::find when the caller stopped wanting the result while it ran.
class SearchCancelled : public std::exception {
public:
  const char* what() const noexcept override { return "search cancelled"; }
};

// Full-text queries over the store's note index through a connection of its own, so that they can run on another
// thread while the store writes (the store keeps a write-ahead log, so readers never wait for it). One thread at a
// time uses an object.
class NoteSearch {
public:
  static constexpr int kMaxResults = 200;
  static constexpr int kMaxTaskResults = 50;
  // Ranking orders every match before the first row comes out; past this many matches the notes most recently
  // added come first instead, which costs only as much as the rows shown.
  static constexpr int kMaxRankedMatches = 2000;
  // Fewer results than this and the words may be misspelt: a second pass tries the nearest words of the vault.
  static constexpr int kFewResults = 3;

  explicit NoteSearch(const QString& storePath);

  // The notes and the tasks (open ones first) that the query asks for (see SearchQuery: words starting words of
  // the title or text, phrases, words to leave out, folders, tags), best match first; when there are none, those that
  // match the terms without their endings (other forms of the same words); when that finds fewer than kFewResults, the
  // query with its misspelt words replaced by the nearest words of the vault, if that finds more. `stillWanted` is
  // asked while the query runs; when it turns false the query stops and SearchCancelled is thrown.
  SearchResult find(const QString& query, const std::function<bool()>& stillWanted);
  // The ids of the untrashed notes, in list order, whose lower-cased title or preview contains the trimmed,
  // lower-cased `text`, or whose text has words starting with its words: what the note picker lists.
  QStringList pickNotes(const QString& text, const std::function<bool()>& stillWanted);
  // Reads what the second pass needs (the vault's words) ahead of the first query that needs it.
  void prepare(const std::function<bool()>& stillWanted);

  // How many edits a word of this many characters may be away from the word meant: none for very short words.
  static int editsAllowed(qsizetype length);

  // The term without a common Russian or English inflectional ending ("заметки" → "заметк", "notes" → "note"), so
  // that as a prefix it finds the other forms of the word; short terms stay as they are.
  static QString stem(const QString& term);

  // Splits a text with matched words between kMarkOpen and kMarkClose into the text and its marks.
  static void unmark(const QString& marked, QString& text, QList<TextMark>& marks);

  static constexpr char16_t kMarkOpen = u'\x02';
  static constexpr char16_t kMarkClose = u'\x03';

private:
  template <typename Work> auto whileWanted(const std::function<bool()>& stillWanted, Work work);
  SearchResult matching(const SearchQuery& query);
  // The folders the query's in: words allow (none: any folder; empty: none at all).
  std::optional<QStringList> allowedFolders(const SearchQuery& query);
  // The query with each misspelt word replaced by the most common nearest word that finds more; none when no word
  // changes.
  std::optional<SearchQuery> corrected(const SearchQuery& query);
  // How many notes and tasks hold a word that is `word` (folded) or, with `asPrefix`, starts with it.
  qint64 itemsWith(const QString& word, bool asPrefix);
  QList<NoteHit> noteHits(const SearchQuery& query);
  QList<TaskHit> taskHits(const QString& expression);
  static int progress(void* self);

  SqliteDb db_;
  SearchWords words_;
  Vocabulary vocabulary_;
  const std::function<bool()>* stillWanted_ = nullptr;
};

} // namespace velmo
