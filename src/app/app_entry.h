#pragma once

#include <QStringList>
#include <QtGlobal>

class QMainWindow;

#if defined(VELMO_APP_BUILDING)
#define VELMO_APP_EXPORT Q_DECL_EXPORT
#else
#define VELMO_APP_EXPORT Q_DECL_IMPORT
#endif

namespace velmo {

// Starts the application inside a running QApplication: prepares the data directory, loads the settings,
// wires the long-lived objects and mounts the root screen into `window`. `arguments` are the command-line
// arguments after the program path, as UTF-8. Returns false when start-up cannot continue (the reason has been
// written to standard error).
VELMO_APP_EXPORT bool startApp(QMainWindow& window, const QStringList& arguments);

} // namespace velmo
