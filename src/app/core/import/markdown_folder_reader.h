#pragma once

#include "core/import/imported_note.h"

#include <QString>
#include <functional>

namespace velmo {

// Reads a folder of Markdown files as notes: every ".md" file below `root` (hidden files and folders left out) is a
// note in the folders that lead to it, so a folder that holds notes, directly or further down, becomes a folder.
// Files linked from a note must lie inside `root`. `cancelled` is asked between files; once it says yes the plan
// read so far is returned. Reads only; nothing is written.
ImportPlan readMarkdownFolder(const QString& root, const std::function<bool()>& cancelled = {});

} // namespace velmo
