#pragma once

#include <QString>

namespace velmo {

// Deletes `dir` with everything in it; a missing folder is fine. Throws std::runtime_error when anything stays,
// because what it held is plaintext the caller promised to erase.
void removeFolderTree(const QString& dir);

} // namespace velmo
