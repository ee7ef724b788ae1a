#pragma once

#include "features/palette/palette_entry.h"

#include <QList>
#include <QString>
#include <functional>
#include <span>
#include <vector>

namespace velmo {

struct PaletteHit {
  qsizetype index = 0; // into the searched entries
  int score = 0;
};

// Finds the best entries of one list for a query as it is typed. A query that extends the previous one over the same
// list only looks again at what matched before, so each keystroke costs less than the one before it.
template <class Entry> class PaletteSearch {
public:
  using Wanted = std::function<bool(const Entry&)>;

  // The best `limit` entries for `foldedQuery` (FuzzyMatch::fold), best first; equal scores keep the list's order.
  // An empty query gives the first `limit` wanted entries.
  QList<PaletteHit> find(std::span<const Entry> entries, const QString& foldedQuery, qsizetype limit,
                         const Wanted& wanted = {});
  // The list's contents changed: the next query looks at all of it.
  void reset() { lastQuery_.clear(); }

private:
  const Entry* list_ = nullptr;
  std::size_t size_ = 0;
  QString lastQuery_;
  std::vector<qsizetype> matched_; // every entry the last query matched, in list order
};

extern template class PaletteSearch<PaletteEntry>;
extern template class PaletteSearch<PaletteCommand>;

} // namespace velmo
