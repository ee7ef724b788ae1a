/*
 * Scores the entries of a list against the folded query and returns the best few. Between calls it
 * remembers the list, the query and the indices that matched, so a longer query can start from
 * those.
 */
#include "features/palette/palette_search.h"

#include "features/palette/fuzzy_match.h"

#include <algorithm>

namespace velmo {

template <class Entry>
QList<PaletteHit> PaletteSearch<Entry>::find(std::span<const Entry> entries, const QString& foldedQuery,
                                             qsizetype limit, const Wanted& wanted) {
  const auto isWanted = [&wanted](const Entry& entry) { return !wanted || wanted(entry); };
  const bool sameList = list_ == entries.data() && size_ == entries.size();
  // An entry that lacks "no" as a subsequence cannot hold "not", so only the earlier matches are
  // scored again; going back to "n" scans everything. The list is recognised by address and size
  // alone, so contents changed in place need reset(), and wanted must not start accepting more
  // entries while a query grows.
  const bool narrows = sameList && !lastQuery_.isEmpty() && foldedQuery.startsWith(lastQuery_);
  list_ = entries.data();
  size_ = entries.size();
  lastQuery_ = foldedQuery;
  QList<PaletteHit> hits;
  if (foldedQuery.isEmpty()) {
    matched_.clear();
    for (qsizetype i = 0; i < static_cast<qsizetype>(entries.size()) && hits.size() < limit; ++i) {
      if (isWanted(entries[i])) hits.append({i, 0});
    }
    return hits;
  }

  std::vector<PaletteHit> scored;
  const auto consider = [&](qsizetype i) {
    const Entry& entry = entries[i];
    if (!isWanted(entry)) return;
    if (const std::optional<int> score = FuzzyMatch::score(foldedQuery, entry.key)) scored.push_back({i, *score});
  };
  if (narrows) {
    for (const qsizetype i : matched_)
      consider(i);
  } else {
    for (qsizetype i = 0; i < static_cast<qsizetype>(entries.size()); ++i)
      consider(i);
  }
  // Saved before the sort and the limit, since a later query may raise a match that is not shown
  // now.
  matched_.clear();
  matched_.reserve(scored.size());
  for (const PaletteHit& hit : scored)
    matched_.push_back(hit.index);

  const auto better = [](const PaletteHit& a, const PaletteHit& b) {
    return a.score != b.score ? a.score > b.score : a.index < b.index;
  };
  const auto shown = scored.begin() + std::min<qsizetype>(limit, static_cast<qsizetype>(scored.size()));
  std::partial_sort(scored.begin(), shown, scored.end(), better);
  hits.reserve(shown - scored.begin());
  for (auto it = scored.begin(); it != shown; ++it)
    hits.append(*it);
  return hits;
}

// The template is defined in this file, so another entry type needs its own instantiation here.
template class PaletteSearch<PaletteEntry>;
template class PaletteSearch<PaletteCommand>;

} // namespace velmo
