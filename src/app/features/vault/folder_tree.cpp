/*
 * Flattens the folders' parent links into the list of rows the tree shows. Folders are first
 * grouped by parent and each group sorted, then a depth-first walk from the top level emits a
 * folder before its children.
 */
#include "features/vault/folder_tree.h"

#include <QHash>
#include <algorithm>

namespace velmo {

namespace {

using Children = QHash<QString, QList<const Folder*>>; // parent id ("" for the top level) → children

// Rows below a closed folder are not built at all. Depth starts at 0 and grows by one per level.
void appendRows(const Children& children, const QString& parentKey, int depth, const QSet<QString>& expanded,
                QSet<QString>& visited, QList<FolderTreeRow>& rows) {
  const auto found = children.constFind(parentKey);
  if (found == children.constEnd()) return;
  for (const Folder* folder : *found) {
    // A cycle in the parent links (only possible in damaged data) must not recurse forever.
    if (visited.contains(folder->id)) continue;
    visited.insert(folder->id);
    const bool hasChildren = children.contains(folder->id);
    // A childless folder is never open, even if its id is still in the expanded set.
    const bool open = hasChildren && expanded.contains(folder->id);
    rows.append({*folder, depth, hasChildren, open});
    if (open) appendRows(children, folder->id, depth + 1, expanded, visited, rows);
  }
}

} // namespace

QList<FolderTreeRow> folderTreeRows(const QList<Folder>& folders, const QSet<QString>& expanded) {
  // All ids are collected first, because a child may come before its parent in the list.
  QSet<QString> ids;
  for (const Folder& folder : folders)
    ids.insert(folder.id);

  Children children;
  for (const Folder& folder : folders) {
    const bool orphan = folder.parentId && !ids.contains(*folder.parentId);
    const QString parentKey = folder.parentId && !orphan ? *folder.parentId : QString();
    // These pointers refer into the caller's list, which stays unchanged during the call; the rows
    // take copies.
    children[parentKey].append(&folder);
  }
  for (auto& siblings : children) {
    // With equal order, "alpha" comes before "Beta", but order 1 "beta" comes before order 2
    // "Alpha".
    std::sort(siblings.begin(), siblings.end(), [](const Folder* a, const Folder* b) {
      if (a->order != b->order) return a->order < b->order;
      return a->name.toLower() < b->name.toLower();
    });
  }

  QList<FolderTreeRow> rows;
  QSet<QString> visited;
  appendRows(children, QString(), 0, expanded, visited, rows);
  return rows;
}

} // namespace velmo
