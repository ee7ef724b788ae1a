#include "core/ui/file_dialogs.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>

namespace velmo {
namespace {

// Opens the dialog with open() and waits for it; the chosen paths, empty when cancelled.
QCoro::Task<QStringList> choose(QFileDialog* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  const QPointer<QFileDialog> guarded = dialog;
  dialog->open();
  QCoro::Task<int> finished = qCoro(dialog, &QDialog::finished);
  const int result = co_await finished;
  if (!guarded || result != QDialog::Accepted) co_return QStringList();
  co_return guarded->selectedFiles();
}

QFileDialog* dialogFor(QWidget* context, const QString& title, const QString& filter = {}) {
  return new QFileDialog(context ? context->window() : nullptr, title,
                         QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filter);
}

} // namespace

QCoro::Task<std::optional<QString>> chooseFolderWithDialog(QWidget* context, QString title) {
  QFileDialog* dialog = dialogFor(context, title);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  QCoro::Task<QStringList> choosing = choose(dialog);
  const QStringList chosen = co_await std::move(choosing);
  if (chosen.isEmpty() || chosen.first().isEmpty()) co_return std::nullopt;
  co_return chosen.first();
}

QCoro::Task<QStringList> chooseFilesWithDialog(QWidget* context, QString title, QString filter) {
  QFileDialog* dialog = dialogFor(context, title, filter);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  QCoro::Task<QStringList> choosing = choose(dialog);
  co_return co_await std::move(choosing);
}

} // namespace velmo
