#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

class QFileDialog;
class QWidget;

namespace velmo {

// The operating system's file dialogs as window-modal dialogs that do not block: each completes when the user has
// chosen or cancelled, while the event loop keeps running.

// Opens the dialog window-modal (deleted when closed) and completes with the chosen paths, empty when cancelled.
QCoro::Task<QStringList> runFileDialog(QFileDialog* dialog);

// A folder; none when cancelled.
QCoro::Task<std::optional<QString>> chooseFolderWithDialog(QWidget* context, QString title);
// Existing files (several allowed), `filter` as QFileDialog takes it; empty when cancelled.
QCoro::Task<QStringList> chooseFilesWithDialog(QWidget* context, QString title, QString filter);

} // namespace velmo
