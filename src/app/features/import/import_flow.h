#pragma once

#include "features/import/import_services.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmo {

// "Import…": asks for the source, then for the folder or the files, and shows the import's progress and summary in
// a dialog over the window of `context` until the user closes it. Cancelling any step before the import starts
// does nothing.
QCoro::Task<> importWithDialogs(QWidget* context, ImportServices services);

// Starts that without waiting for it, with the process-wide session.
void startImport(QWidget* context);

} // namespace velmo
