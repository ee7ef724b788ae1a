#pragma once

#include "core/store/model.h"

#include <QList>
#include <QSet>
#include <QString>

namespace velmo {

// One visible row of the sidebar's folder tree.
struct FolderTreeRow {
  Folder folder;
  int depth = 0;
  bool hasChildren = false;
  bool expanded = false;
};

// The rows the folder tree shows, top to bottom: the top-level folders, each followed by its own children (one level
// deeper) while it is in `expanded`. Siblings are ordered by `order`, then by name ignoring case. A folder whose
// parent no longer exists is shown at the top level, so that nothing becomes unreachable.
QList<FolderTreeRow> folderTreeRows(const QList<Folder>& folders, const QSet<QString>& expanded);

} // namespace velmo
