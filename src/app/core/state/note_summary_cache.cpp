/*
 * Holds two ordered lists read from the store, together with the store version they match. The
 * getters compare versions first and reread everything on a difference, while a single save
 * patches one row in both lists.
 */
#include "core/state/note_summary_cache.h"

#include "core/store/local_store.h"

#include <algorithm>

namespace velmo {

const QList<NoteSummary>& NoteSummaryCache::all() {
  readWhenStale();
  return all_;
}

const QList<NoteSummary>& NoteSummaryCache::live() {
  readWhenStale();
  return live_;
}

quint64 NoteSummaryCache::version() {
  readWhenStale();
  return *version_;
}

void NoteSummaryCache::readWhenStale() {
  const quint64 now = store_.itemsVersion();
  // An empty version_ equals no number, so the first call always reads.
  if (version_ == now) return;
  all_ = store_.noteSummaries();
  live_.clear();
  live_.reserve(all_.size());
  for (const NoteSummary& note : all_)
    if (!note.trashedAt) live_.append(note);
  version_ = now;
}

void NoteSummaryCache::noteWritten(const QString& id, quint64 versionBefore) {
  if (version_ != versionBefore) return; // already stale: the next read takes every row anyway
  const std::optional<NoteSummary> row = store_.noteSummary(id);
  replaceRow(all_, id, row);
  // A trashed note is passed as no row, which removes it from the live list.
  replaceRow(live_, id, row && !row->trashedAt ? row : std::nullopt);
  version_ = store_.itemsVersion();
}

void NoteSummaryCache::replaceRow(QList<NoteSummary>& rows, const QString& id, const std::optional<NoteSummary>& row) {
  const auto old = std::find_if(rows.cbegin(), rows.cend(), [&](const NoteSummary& each) { return each.id == id; });
  if (old != rows.cend()) rows.erase(old);
  if (!row) return;
  // Inserted at its sorted place, since a save can move the note within the list.
  rows.insert(std::upper_bound(rows.cbegin(), rows.cend(), *row, NoteSummary::listedBefore), *row);
}

} // namespace velmo
