#pragma once

#include "core/system/app_paths.h"

#include <QTemporaryDir>

namespace velmo::test {

// The data directory can be set once per process; every test of this binary shares one temporary directory.
inline QString dataDir() {
  static QTemporaryDir dir;
  if (!AppPaths::isInitialised()) AppPaths::initAt(dir.filePath("data"));
  return AppPaths::dataDir();
}

} // namespace velmo::test
