#include "core/store/note_search.h"

#include "core/store/list_rows.h"
#include "core/store/local_store.h"

#include <algorithm>
#include <sqlite3.h>
#include <utility>

namespace velmo {
namespace {

// Virtual machine steps between two looks at whether the query is still wanted: often enough that a keystroke
// stops a query within a fraction of a millisecond, rarely enough to cost nothing measurable.
constexpr int kProgressSteps = 1000;

// Each row: the id, the title with its matches marked, the best fragment of the text (its start when only the
// title matched), then the note's list row.
constexpr std::string_view kNoteHits =
    "SELECT notes_fts.id, highlight(notes_fts, 1, char(2), char(3)), snippet(notes_fts, 2, char(2), char(3), '…', 12), "
    "l.id, l.title, l.folder_id, l.pinned, l.tags, l.created_at, l.updated_at, l.trashed_at, l.preview "
    "FROM notes_fts LEFT JOIN note_list l ON l.item = notes_fts.rowid WHERE notes_fts MATCH ?1 ";
constexpr int kSummaryColumn = 3;
constexpr std::string_view kNoteMatchCount =
    "SELECT count(*) FROM (SELECT rowid FROM notes_fts WHERE notes_fts MATCH ?1 LIMIT ?2)";

// Tasks: the title marked, the best fragment of the details, then the task's list row.
constexpr std::string_view kTaskHits =
    "SELECT highlight(tasks_fts, 0, char(2), char(3)), snippet(tasks_fts, 1, char(2), char(3), '…', 12), t.id, "
    "t.title, t.details, t.due, t.due_time, t.high, t.done, t.done_at, t.note_id, t.created_at, t.updated_at, "
    "t.trashed_at FROM tasks_fts JOIN task_list t ON t.item = tasks_fts.rowid WHERE tasks_fts MATCH ?1 ";
constexpr int kTaskColumn = 2;
constexpr std::string_view kTaskMatchCount =
    "SELECT count(*) FROM (SELECT rowid FROM tasks_fts WHERE tasks_fts MATCH ?1 LIMIT ?2)";

// Ranking orders every match before the first row comes out; the cheap order costs only as much as the rows read.
std::string ordered(std::string_view select, std::string_view order) {
  std::string sql(select);
  sql += order;
  sql += " LIMIT ?2";
  return sql;
}

// Longest first, so that "ами" goes before "и". A stem keeps at least kMinStem characters.
constexpr const char16_t* kEndings[] = {
    u"ями", u"ами", u"ого", u"его", u"ому", u"ему", u"ыми", u"ими", u"ах", u"ях", u"ам", u"ям", u"ов", u"ев",  u"ей",
    u"ой",  u"ий",  u"ый",  u"ая",  u"яя",  u"ое",  u"ее",  u"ые",  u"ие", u"ом", u"ем", u"ую", u"юю", u"ies", u"ing",
    u"es",  u"ed",  u"а",   u"я",   u"о",   u"е",   u"и",   u"ы",   u"у",  u"ю",  u"ь",  u"й",  u"s"};
constexpr qsizetype kMinStem = 4;

} // namespace

NoteSearch::NoteSearch(const QString& storePath) : db_(storePath), words_(db_.handle()) {
  db_.exec("PRAGMA query_only = 1");
  sqlite3_progress_handler(db_.handle(), kProgressSteps, &NoteSearch::progress, this);
}

int NoteSearch::progress(void* self) {
  const auto* search = static_cast<NoteSearch*>(self);
  return search->stillWanted_ != nullptr && !(*search->stillWanted_)() ? 1 : 0;
}

template <typename Work> auto NoteSearch::whileWanted(const std::function<bool()>& stillWanted, Work work) {
  stillWanted_ = &stillWanted;
  try {
    auto result = work();
    stillWanted_ = nullptr;
    return result;
  } catch (const SqliteError& error) {
    stillWanted_ = nullptr;
    if (error.code() == SQLITE_INTERRUPT) throw SearchCancelled();
    throw;
  } catch (...) {
    stillWanted_ = nullptr;
    throw;
  }
}

SearchResult NoteSearch::find(const QString& query, const std::function<bool()>& stillWanted) {
  const SearchQuery parsed = SearchQuery::parse(query);
  if (parsed.isEmpty()) return {};
  return whileWanted(stillWanted, [&] {
    SearchResult found = matching(parsed.expression());
    if (found.size() == 0) {
      QStringList stems;
      for (const QString& word : parsed.wordTexts())
        stems << stem(word);
      if (stems != parsed.wordTexts()) found = matching(parsed.withWords(stems).expression());
    }
    if (found.size() < kFewResults) {
      if (const std::optional<SearchQuery> better = corrected(parsed)) {
        SearchResult again = matching(better->expression());
        if (again.size() > found.size()) {
          again.correctedQuery = better->typed;
          found = std::move(again);
        }
      }
    }
    return found;
  });
}

void NoteSearch::prepare(const std::function<bool()>& stillWanted) {
  whileWanted(stillWanted, [&] {
    vocabulary_.refresh(db_);
    return true;
  });
}

int NoteSearch::editsAllowed(qsizetype length) {
  if (length < 3) return 0;
  return length < 5 ? 1 : 2;
}

// Words of at least this many characters may be half typed: their corrections include starts of longer words.
constexpr qsizetype kMinPrefixTerm = 4;

std::optional<SearchQuery> NoteSearch::corrected(const SearchQuery& query) {
  vocabulary_.refresh(db_);
  QStringList replacements;
  bool changed = false;
  for (const SearchQuery::Word& word : query.words) {
    replacements << word.text;
    const QString folded = words_.fold(word.text);
    const int edits = editsAllowed(folded.size());
    if (edits == 0) continue;
    std::vector<Vocabulary::Near> near = vocabulary_.near(folded, edits, folded.size() >= kMinPrefixTerm);
    // Fewest edits first, whole words before starts of words; within a rank the most common word that finds more
    // than the word as typed.
    std::stable_sort(near.begin(), near.end(), [](const Vocabulary::Near& a, const Vocabulary::Near& b) {
      return std::pair(a.edits, a.prefix) < std::pair(b.edits, b.prefix);
    });
    const qint64 own = itemsWith(folded, true);
    for (auto rank = near.begin(); rank != near.end();) {
      const auto rankEnd = std::find_if(rank, near.end(), [&](const Vocabulary::Near& n) {
        return n.edits != rank->edits || n.prefix != rank->prefix;
      });
      qint64 bestItems = own;
      const Vocabulary::Near* best = nullptr;
      for (auto candidate = rank; candidate != rankEnd; ++candidate) {
        const qint64 items = itemsWith(candidate->word, candidate->prefix);
        if (items > bestItems) {
          bestItems = items;
          best = &*candidate;
        }
      }
      if (best != nullptr) {
        replacements.last() = best->word;
        changed = true;
        break;
      }
      rank = rankEnd;
    }
  }
  if (!changed) return std::nullopt;
  return query.withWords(replacements);
}

qint64 NoteSearch::itemsWith(const QString& word, bool asPrefix) {
  const QByteArray utf8 = word.toUtf8();
  const std::string_view text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  if (!asPrefix) {
    auto q = db_.query("SELECT items FROM search_words WHERE word = ?");
    q->bind(1, text);
    return q->step() ? q->integer(0) : 0;
  }
  // Every word from the start up to the start followed by the last code point there is.
  const std::string end = std::string(text) + "\xF4\x8F\xBF\xBF";
  auto q = db_.query("SELECT coalesce(sum(items), 0) FROM search_words WHERE word >= ?1 AND word < ?2");
  q->bind(1, text).bind(2, std::string_view(end));
  return q->step() ? q->integer(0) : 0;
}

SearchResult NoteSearch::matching(const QString& expression) {
  return {.notes = noteHits(expression), .tasks = taskHits(expression), .correctedQuery = {}};
}

bool NoteSearch::matchesMoreThan(std::string_view countSql, const QString& expression, int limit) {
  auto q = db_.query(countSql);
  q->bind(1, expression).bind(2, limit + 1);
  return q->step() && q->integer(0) > limit;
}

QList<NoteHit> NoteSearch::noteHits(const QString& expression) {
  const bool many = matchesMoreThan(kNoteMatchCount, expression, kMaxRankedMatches);
  auto q = db_.query(ordered(kNoteHits, many ? "ORDER BY notes_fts.rowid DESC" : "ORDER BY rank"));
  q->bind(1, expression).bind(2, kMaxResults);
  QList<NoteHit> found;
  while (q->step()) {
    NoteHit hit;
    hit.id = q->text(0);
    unmark(q->text(1), hit.title, hit.titleMarks);
    unmark(q->text(2), hit.fragment, hit.fragmentMarks);
    // The title shows the match already; the text's first line says more than its first words.
    if (hit.fragmentMarks.isEmpty()) hit.fragment.clear();
    if (!q->isNull(kSummaryColumn)) hit.summary = listedSummary(*q, kSummaryColumn);
    found.append(std::move(hit));
  }
  return found;
}

QList<TaskHit> NoteSearch::taskHits(const QString& expression) {
  // Open tasks first, unless there are so many matches that only the most recently added can be read cheaply.
  const bool many = matchesMoreThan(kTaskMatchCount, expression, kMaxRankedMatches);
  auto q = db_.query(ordered(kTaskHits, many ? "ORDER BY tasks_fts.rowid DESC" : "ORDER BY t.done, rank"));
  q->bind(1, expression).bind(2, kMaxTaskResults);
  QList<TaskHit> found;
  while (q->step()) {
    TaskHit hit;
    hit.task = listedTask(*q, kTaskColumn);
    QString title;
    unmark(q->text(0), title, hit.titleMarks);
    unmark(q->text(1), hit.fragment, hit.fragmentMarks);
    if (hit.fragmentMarks.isEmpty()) hit.fragment.clear();
    found.append(std::move(hit));
  }
  return found;
}

QString NoteSearch::stem(const QString& term) {
  const QString word = term.toLower();
  for (const char16_t* ending : kEndings) {
    const QString tail = QString::fromUtf16(ending);
    if (word.size() - tail.size() >= kMinStem && word.endsWith(tail)) return word.chopped(tail.size());
  }
  return word;
}

void NoteSearch::unmark(const QString& marked, QString& text, QList<TextMark>& marks) {
  text.clear();
  marks.clear();
  text.reserve(marked.size());
  qsizetype openedAt = -1;
  for (const QChar c : marked) {
    if (c == kMarkOpen) {
      openedAt = text.size();
    } else if (c == kMarkClose) {
      if (openedAt >= 0 && text.size() > openedAt) marks.append({openedAt, text.size() - openedAt});
      openedAt = -1;
    } else {
      text.append(c);
    }
  }
}

} // namespace velmo
