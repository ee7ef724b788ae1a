#include "core/store/note_search.h"

#include "core/store/local_store.h"

#include <sqlite3.h>

namespace velmo {
namespace {

// Virtual machine steps between two looks at whether the query is still wanted: often enough that a keystroke
// stops a query within a fraction of a millisecond, rarely enough to cost nothing measurable.
constexpr int kProgressSteps = 1000;

// Each row: the id, the title with its matches marked, then the best fragment of the text (its start when only
// the title matched). The two differ only in their order.
constexpr const char* kRanked = "SELECT id, highlight(notes_fts, 1, char(2), char(3)), snippet(notes_fts, 2, char(2), "
                                "char(3), '…', 12) FROM notes_fts WHERE notes_fts MATCH ?1 ORDER BY rank LIMIT ?2";
constexpr const char* kNewestFirst =
    "SELECT id, highlight(notes_fts, 1, char(2), char(3)), snippet(notes_fts, 2, char(2), char(3), '…', 12) "
    "FROM notes_fts WHERE notes_fts MATCH ?1 ORDER BY rowid DESC LIMIT ?2";

// Longest first, so that "ами" goes before "и". A stem keeps at least kMinStem characters.
constexpr const char16_t* kEndings[] = {
    u"ями", u"ами", u"ого", u"его", u"ому", u"ему", u"ыми", u"ими", u"ах", u"ях", u"ам", u"ям", u"ов", u"ев",  u"ей",
    u"ой",  u"ий",  u"ый",  u"ая",  u"яя",  u"ое",  u"ее",  u"ые",  u"ие", u"ом", u"ем", u"ую", u"юю", u"ies", u"ing",
    u"es",  u"ed",  u"а",   u"я",   u"о",   u"е",   u"и",   u"ы",   u"у",  u"ю",  u"ь",  u"й",  u"s"};
constexpr qsizetype kMinStem = 4;

} // namespace

NoteSearch::NoteSearch(const QString& storePath) : db_(storePath) {
  db_.exec("PRAGMA query_only = 1");
  sqlite3_progress_handler(db_.handle(), kProgressSteps, &NoteSearch::progress, this);
}

int NoteSearch::progress(void* self) {
  const auto* search = static_cast<NoteSearch*>(self);
  return search->stillWanted_ != nullptr && !(*search->stillWanted_)() ? 1 : 0;
}

QList<NoteHit> NoteSearch::find(const QString& query, const std::function<bool()>& stillWanted) {
  const QStringList terms = LocalStore::searchTerms(query);
  if (terms.isEmpty()) return {};
  QStringList stems;
  for (const QString& term : terms)
    stems << stem(term);
  stillWanted_ = &stillWanted;
  try {
    QList<NoteHit> found = hits(LocalStore::matchExpression(terms));
    if (found.isEmpty() && stems != terms) found = hits(LocalStore::matchExpression(stems));
    stillWanted_ = nullptr;
    return found;
  } catch (const SqliteError& error) {
    stillWanted_ = nullptr;
    if (error.code() == SQLITE_INTERRUPT) throw SearchCancelled();
    throw;
  }
}

bool NoteSearch::matchesMoreThan(const QString& expression, int limit) {
  auto q = db_.query("SELECT count(*) FROM (SELECT rowid FROM notes_fts WHERE notes_fts MATCH ?1 LIMIT ?2)");
  q->bind(1, expression).bind(2, limit + 1);
  return q->step() && q->integer(0) > limit;
}

QList<NoteHit> NoteSearch::hits(const QString& expression) {
  auto q = db_.query(matchesMoreThan(expression, kMaxRankedMatches) ? kNewestFirst : kRanked);
  q->bind(1, expression).bind(2, kMaxResults);
  QList<NoteHit> found;
  while (q->step()) {
    NoteHit hit;
    hit.id = q->text(0);
    unmark(q->text(1), hit.title, hit.titleMarks);
    unmark(q->text(2), hit.fragment, hit.fragmentMarks);
    // The title shows the match already; the text's first line says more than its first words.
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
