#pragma once

#include "core/import/imported_note.h"

#include <QString>

namespace velmo {

class ImportRun;

// The import screens' sentences, in the interface language.
namespace import_texts {

// Why something was left out: "larger than 25 MB", …
QString reason(SkipReason reason);
// "Notes: 120 of 1000" while writing.
QString notesProgress(int written, int total);
// "Imported 12 notes, 3 attachments and 2 folders".
QString imported(const ImportRun& run);
// One row of the summary: where, what, why.
QString skipLine(const ImportSkip& skip);

} // namespace import_texts
} // namespace velmo
