#pragma once

#include "core/state/import_run.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace velmo {

class NotesSession;

// What the import screens ask of the rest of the program; `forSession` wires the real ones, tests and the tour hand
// in their own.
struct ImportServices {
  // The choose-folder dialog; none when cancelled.
  std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString title)> chooseFolder;
  // An open-files dialog for export files (several allowed); empty when cancelled.
  std::function<QCoro::Task<QStringList>(QWidget* context, QString title, QString filter)> chooseFiles;
  // A new import of `source` into the account, not yet started.
  std::function<std::unique_ptr<ImportRun>(ImportSource source)> newRun;
  // Opens the error log with its default application; false when it cannot.
  std::function<bool()> openLog;

  static ImportServices forSession(NotesSession& session);
};

} // namespace velmo
