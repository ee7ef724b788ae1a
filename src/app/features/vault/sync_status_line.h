#pragma once

#include "core/api/api_exception.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

namespace velmo {

class SyncEngine;

// The sync state as the sidebar's footer tells it: one short sentence and the colour of the dot before it.
struct SyncStatusLine {
  QString text;
  QColor dot;

  // `mergedNotes`: notes into which the last run merged a change from elsewhere with one made here.
  static SyncStatusLine of(bool syncing, const std::optional<ApiException>& lastError,
                           const std::optional<QDateTime>& lastSyncAt, int mergedNotes = 0);
  static SyncStatusLine of(const SyncEngine& sync);
};

} // namespace velmo
