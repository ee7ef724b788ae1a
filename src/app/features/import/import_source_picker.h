#pragma once

#include "core/state/import_run.h"
#include "core/ui/v_dialog.h"

class QWidget;

namespace velmo {

// The first step of an import: where the notes come from (a Markdown folder or Evernote export files), as two tiles
// and Cancel. Closes with the chosen kind.
QWidget* importSourcePicker(VDialogCloser<ImportSource::Kind> close);

} // namespace velmo
