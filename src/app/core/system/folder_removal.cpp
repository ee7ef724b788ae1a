/*
 * Removes a folder tree; removeRecursively carries on past failures, so after a throw part may be
 * gone.
 */
#include "core/system/folder_removal.h"

#include <QDir>
#include <stdexcept>

namespace velmo {

void removeFolderTree(const QString& dir) {
  QDir folder(dir);
  if (folder.exists() && !folder.removeRecursively())
    throw std::runtime_error("cannot remove everything in " + dir.toStdString());
}

} // namespace velmo
