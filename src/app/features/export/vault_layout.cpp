/*
 * Assigns each folder a directory path and hands out names not yet taken in a directory. dirOf
 * resolves the parent first and remembers each result, so a folder keeps one path for the whole
 * run. Claimed names live in memory, one set per directory shared by subfolders and files; the
 * disk is not consulted.
 */
#include "features/export/vault_layout.h"

#include "features/export/export_names.h"

#include <QDir>
#include <utility>

namespace velmo {

VaultLayout::VaultLayout(QString exportDir, const std::vector<Folder>& folders) : exportDir_(std::move(exportDir)) {
  for (const auto& folder : folders)
    folders_.insert(folder.id, folder);
}

QString VaultLayout::dirOf(const std::optional<QString>& folderId, int depth) {
  // The depth limit ends the recursion when parents form a cycle, such as A in B and B in A.
  if (!folderId || depth > kMaxFolderDepth) return exportDir_;
  const auto folder = folders_.constFind(*folderId);
  if (folder == folders_.constEnd()) return exportDir_;
  if (const auto known = dirs_.constFind(*folderId); known != dirs_.constEnd()) return *known;
  const QString parent = dirOf(folder->parentId, depth + 1);
  // A cycle in the parents may have decided this folder further up the recursion.
  if (const auto known = dirs_.constFind(*folderId); known != dirs_.constEnd()) return *known;
  const QString dir = QDir(parent).filePath(claim(parent, safeName(folder->name, kFolderFallbackName), {}));
  dirs_.insert(*folderId, dir);
  return dir;
}

QString VaultLayout::claim(const QString& dir, const QString& base, const QString& extension) {
  return unique(names_[dir], base, extension);
}

QString VaultLayout::claimFile(const QString& dir, const QString& name) {
  return uniqueFileName(names_[dir], name);
}

} // namespace velmo
