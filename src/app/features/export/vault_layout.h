#pragma once

#include "core/store/model.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace velmo {

// Where a vault export puts things: one directory per note folder (mirroring the folder tree below the export folder)
// and the names already used in each directory, compared without regard to letter case.
class VaultLayout {
public:
  // Folder chains deeper than this end in the export folder itself.
  static constexpr int kMaxFolderDepth = 32;

  VaultLayout(QString exportDir, const std::vector<Folder>& folders);

  const QString& exportDir() const { return exportDir_; }
  // Directory of a folder: the export folder for none, an unknown id or a chain deeper than kMaxFolderDepth;
  // otherwise the parent's directory joined with the folder's safe, unique name. Decided once per folder id.
  QString dirOf(const std::optional<QString>& folderId, int depth = 0);
  // A name not yet used in `dir` (see `unique`), now taken.
  QString claim(const QString& dir, const QString& base, const QString& extension);
  // The same for a whole file name, numbered before its extension (see `uniqueFileName`).
  QString claimFile(const QString& dir, const QString& name);

private:
  QString exportDir_;
  QHash<QString, Folder> folders_;
  QHash<QString, QString> dirs_;
  QHash<QString, QSet<QString>> names_;
};

} // namespace velmo
