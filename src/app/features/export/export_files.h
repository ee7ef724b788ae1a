#pragma once

#include <QString>

namespace velmo {

// Creates `dir` with missing parents; throws ExportError when it cannot.
void ensureExportDir(const QString& dir);
// Writes UTF-8 text, replacing an existing file; throws ExportError when it cannot.
void writeExportFile(const QString& path, const QString& text);
// Copies `source` to `target`, replacing an existing file; throws ExportError when it cannot.
void copyExportFile(const QString& source, const QString& target);

} // namespace velmo
