#pragma once

#include "core/store/model.h"

#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QWidget;

namespace velmo {

// One row of the move dialog; the first row is "No folder" (no id).
struct FolderRow {
  std::optional<QString> folderId;
  QString name;
  int depth = 0;
};

// "No folder", then the folder tree: each level by `order` (ties keep the list's order), each folder followed by
// its subtree. A folder whose parent does not exist sits at the top level; folders caught in a cycle are left out.
std::vector<FolderRow> folderRows(const QList<Folder>& folders);

// Asks for the folder to move a note to. Completes with the chosen row's folder id (none for "No folder"), or
// nullopt when the dialog was cancelled.
QCoro::Task<std::optional<std::optional<QString>>> showMoveDialog(QWidget* context, std::vector<FolderRow> rows,
                                                                  std::optional<QString> current);

} // namespace velmo
