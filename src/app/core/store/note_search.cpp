#include "core/store/note_search.h"

#include "core/store/list_rows.h"
#include "core/store/local_store.h"

#include <QSet>
#include <algorithm>
#include <sqlite3.h>
#include <utility>

namespace velmo {
namespace {

// Virtual machine steps between two looks at whether the query is still wanted: often enough that a keystroke
// stops a query within a fraction of a millisecond, rarely enough to cost nothing measurable.
constexpr int kProgressSteps = 1000;

// Each row: the id, the title with its matches marked, the best fragment of the text (its start when only the
// title matched), then the note's list row. ?1 is the expression, ?2 the limit, ?3 the folders a note may be in
// (a JSON array of ids), ?4 the tags it must have (folded, one a line).
constexpr std::string_view kNoteHits =
    "SELECT notes_fts.id, highlight(notes_fts, 1, char(2), char(3)), snippet(notes_fts, 2, char(2), char(3), '…', 12), "
    "l.id, l.title, l.folder_id, l.pinned, l.tags, l.created_at, l.updated_at, l.trashed_at, l.preview "
    "FROM notes_fts LEFT JOIN note_list l ON l.item = notes_fts.rowid WHERE notes_fts MATCH ?1";
constexpr std::string_view kNoteMatches =
    "SELECT count(*) FROM (SELECT notes_fts.rowid FROM notes_fts LEFT JOIN note_list l ON l.item = notes_fts.rowid "
    "WHERE notes_fts MATCH ?1";
// A query with nothing to look for in the text (only folders, tags or words to leave out): the listed notes, in
// list order, with nothing marked.
constexpr std::string_view kListedHits =
    "SELECT l.id, l.title, '', l.id, l.title, l.folder_id, l.pinned, l.tags, l.created_at, l.updated_at, "
    "l.trashed_at, l.preview FROM note_list l WHERE l.trashed_at IS NULL";
constexpr int kSummaryColumn = 3;
constexpr std::string_view kInFolders = " AND l.folder_id IN (SELECT value FROM json_each(?3))";
constexpr std::string_view kWithTags = " AND velmo_has_tags(l.tags, ?4)";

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

// velmo_has_tags(tags, wanted): whether the note's tags (its list row's JSON array) include, for every line of
// `wanted`, a tag that starts with it once folded.
void hasTags(sqlite3_context* context, int /*count*/, sqlite3_value** values) {
  try {
    const auto* tagsText = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const auto* wantedText = reinterpret_cast<const char*>(sqlite3_value_text(values[1]));
    if (tagsText == nullptr || wantedText == nullptr) {
      sqlite3_result_int(context, 0);
      return;
    }
    QStringList tags;
    for (const QString& tag : tagsFrom(tagsText))
      tags << SearchQuery::fold(tag.startsWith(u'#') ? tag.mid(1) : tag);
    for (const QString& wanted : QString::fromUtf8(wantedText).split(u'\n')) {
      if (std::none_of(tags.begin(), tags.end(), [&](const QString& tag) { return tag.startsWith(wanted); })) {
        sqlite3_result_int(context, 0);
        return;
      }
    }
    sqlite3_result_int(context, 1);
  } catch (const std::exception&) {
    // A list row whose tags do not read has none.
    sqlite3_result_int(context, 0);
  }
}

// Longest first, so that "ами" goes before "и". A stem keeps at least kMinStem characters.
constexpr const char16_t* kEndings[] = {
    u"ями", u"ами", u"ого", u"его", u"ому", u"ему", u"ыми", u"ими", u"ах", u"ях", u"ам", u"ям", u"ов", u"ев",  u"ей",
    u"ой",  u"ий",  u"ый",  u"ая",  u"яя",  u"ое",  u"ее",  u"ые",  u"ие", u"ом", u"ем", u"ую", u"юю", u"ies", u"ing",
    u"es",  u"ed",  u"а",   u"я",   u"о",   u"е",   u"и",   u"ы",   u"у",  u"ю",  u"ь",  u"й",  u"s"};
constexpr qsizetype kMinStem = 4;

// velmo_contains(text, needle): whether the lower-cased text contains `needle` (already lower-cased), in any script.
void contains(sqlite3_context* context, int /*count*/, sqlite3_value** values) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  const auto* needle = reinterpret_cast<const char*>(sqlite3_value_text(values[1]));
  sqlite3_result_int(context, text != nullptr && needle != nullptr &&
                                  QString::fromUtf8(text).toLower().contains(QString::fromUtf8(needle)));
}

// The picker's notes: list rows, in list order, that contain the text or whose note the full-text index finds.
constexpr std::string_view kPickedNotes =
    "SELECT l.id FROM note_list l WHERE l.trashed_at IS NULL AND (velmo_contains(l.title, ?1) OR "
    "velmo_contains(l.preview, ?1)";
constexpr std::string_view kPickedByText = " OR l.item IN (SELECT rowid FROM notes_fts WHERE notes_fts MATCH ?2)";
constexpr std::string_view kPickedOrder = ") ORDER BY l.pinned DESC, l.updated_at DESC";

} // namespace

NoteSearch::NoteSearch(const QString& storePath) : db_(storePath), words_(db_.handle()) {
  db_.exec("PRAGMA query_only = 1");
  sqlite3_create_function_v2(db_.handle(), "velmo_has_tags", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &hasTags,
                             nullptr, nullptr, nullptr);
  sqlite3_create_function_v2(db_.handle(), "velmo_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &contains,
                             nullptr, nullptr, nullptr);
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
    SearchResult found = matching(parsed);
    if (found.size() == 0 && !parsed.words.isEmpty()) {
      QStringList stems;
      for (const QString& word : parsed.wordTexts())
        stems << stem(word);
      if (stems != parsed.wordTexts()) found = matching(parsed.withWords(stems));
    }
    if (found.size() < kFewResults && !parsed.words.isEmpty()) {
      if (const std::optional<SearchQuery> better = corrected(parsed)) {
        SearchResult again = matching(*better);
        if (again.size() > found.size()) {
          again.correctedQuery = better->typed;
          found = std::move(again);
        }
      }
    }
    return found;
  });
}

QStringList NoteSearch::pickNotes(const QString& text, const std::function<bool()>& stillWanted) {
  const QString needle = text.trimmed().toLower();
  if (needle.isEmpty()) return {};
  const QStringList terms = LocalStore::searchTerms(text);
  return whileWanted(stillWanted, [&] {
    auto q = db_.query(std::string(kPickedNotes) + std::string(terms.isEmpty() ? "" : kPickedByText) +
                       std::string(kPickedOrder));
    q->bind(1, needle);
    if (!terms.isEmpty()) q->bind(2, LocalStore::matchExpression(terms));
    QStringList ids;
    while (q->step())
      ids << q->text(0);
    return ids;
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

SearchResult NoteSearch::matching(const SearchQuery& query) {
  SearchResult found;
  found.notes = noteHits(query);
  // Tasks have neither folders nor tags, and a query of only words to leave out would list them all.
  if (query.hasText() && !query.filtersNotes()) found.tasks = taskHits(query.expression());
  return found;
}

std::optional<QStringList> NoteSearch::allowedFolders(const SearchQuery& query) {
  if (query.folders.isEmpty()) return std::nullopt;
  QList<Folder> folders;
  {
    auto q = db_.query("SELECT id, json FROM items WHERE kind = 'folder' AND deleted = 0");
    while (q->step()) {
      try {
        folders.append(Folder::fromJson(q->text(0), Json::parse(q->textView(1))));
      } catch (const std::exception&) {
        // A folder that does not read is no folder to search in.
      }
    }
  }
  // Each in: allows the folders whose names start with it and every folder inside them; a note must be in one
  // that all of them allow.
  std::optional<QSet<QString>> allowed;
  for (const QString& name : query.folders) {
    QSet<QString> ids;
    QStringList parents;
    for (const Folder& folder : folders) {
      if (SearchQuery::fold(folder.name).startsWith(name)) parents << folder.id;
    }
    while (!parents.isEmpty()) {
      const QString parent = parents.takeLast();
      if (ids.contains(parent)) continue;
      ids.insert(parent);
      for (const Folder& folder : folders) {
        if (folder.parentId == parent) parents << folder.id;
      }
    }
    allowed = allowed ? allowed->intersect(ids) : ids;
  }
  return allowed->values();
}

QList<NoteHit> NoteSearch::noteHits(const SearchQuery& query) {
  const std::optional<QStringList> folders = allowedFolders(query);
  if (folders && folders->isEmpty()) return {};
  std::string filter;
  if (folders) filter += kInFolders;
  if (!query.tags.isEmpty()) filter += kWithTags;
  const QString expression = query.hasText() ? query.expression() : query.exclusion();
  const auto bindFilter = [&](SqliteStatement& statement) {
    if (!expression.isEmpty()) statement.bind(1, expression);
    if (folders) {
      Json ids = Json::array();
      for (const QString& id : *folders)
        ids.push_back(id.toStdString());
      statement.bind(3, std::string_view(ids.dump()));
    }
    if (!query.tags.isEmpty()) statement.bind(4, query.tags.join(u'\n'));
  };

  std::string sql;
  if (query.hasText()) {
    const std::string matches = std::string(kNoteMatches) + filter + " LIMIT ?2)";
    auto count = db_.query(matches);
    bindFilter(*count);
    count->bind(2, kMaxRankedMatches + 1);
    const bool many = count->step() && count->integer(0) > kMaxRankedMatches;
    sql = ordered(std::string(kNoteHits) + filter, many ? " ORDER BY notes_fts.rowid DESC" : " ORDER BY rank");
  } else {
    if (!expression.isEmpty()) filter += " AND l.item NOT IN (SELECT rowid FROM notes_fts WHERE notes_fts MATCH ?1)";
    sql = ordered(std::string(kListedHits) + filter, " ORDER BY l.pinned DESC, l.updated_at DESC");
  }
  auto q = db_.query(sql);
  bindFilter(*q);
  q->bind(2, kMaxResults);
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
  auto count = db_.query(kTaskMatchCount);
  count->bind(1, expression).bind(2, kMaxRankedMatches + 1);
  const bool many = count->step() && count->integer(0) > kMaxRankedMatches;
  count->reset();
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
