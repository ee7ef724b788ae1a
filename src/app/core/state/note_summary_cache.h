#pragma once

#include "core/store/note_summary.h"

#include <QList>
#include <QString>
#include <optional>

namespace velmo {

class LocalStore;

// The store's note list, read once for every change of the items rather than once for every screen that asks: after
// each change the sidebar, the list and the palette all want it, and with 100,000 notes one read takes tens of
// milliseconds. A save made here replaces its one row instead of reading them all again.
class NoteSummaryCache {
public:
  explicit NoteSummaryCache(LocalStore& store) : store_(store) {}

  // Every note that is not deleted, trashed ones included, in list order.
  const QList<NoteSummary>& all();
  // The untrashed ones, in list order. The same list (shared, not copied) until the items change.
  const QList<NoteSummary>& live();

  // The item version the rows stand for; the rows are read again as soon as the store's moves on.
  quint64 version();

  // The note `id` was just written, and nothing else since the store stood at `versionBefore`: its row is taken
  // from the store on its own. Otherwise the next read takes every row.
  void noteWritten(const QString& id, quint64 versionBefore);

private:
  void readWhenStale();
  static void replaceRow(QList<NoteSummary>& rows, const QString& id, const std::optional<NoteSummary>& row);

  LocalStore& store_;
  std::optional<quint64> version_; // none until read
  QList<NoteSummary> all_;
  QList<NoteSummary> live_;
};

} // namespace velmo
