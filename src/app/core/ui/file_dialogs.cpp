#include "core/ui/file_dialogs.h"

#include "core/ui/row_in_sight.h"

#include <QFileDialog>
#include <QListView>
#include <QPointer>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>

namespace velmo {
namespace {

QFileDialog* dialogFor(QWidget* context, const QString& title, const QString& filter = {}) {
  return new QFileDialog(context ? context->window() : nullptr, title,
                         QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filter);
}

} // namespace

QCoro::Task<QStringList> runFileDialog(QFileDialog* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  const QPointer<QFileDialog> guarded = dialog;
  dialog->open();
  // Qt builds the dialog's widgets when it is first shown. Its list of places shows no focus until a place is
  // current, and it goes to a place as soon as one becomes current.
  if (auto* places = dialog->findChild<QListView*>(QStringLiteral("sidebar"))) kit::startKeysAtRowInSight(*places);
  QCoro::Task<int> finished = qCoro(dialog, &QDialog::finished);
  const int result = co_await finished;
  if (!guarded || result != QDialog::Accepted) co_return QStringList();
  co_return guarded->selectedFiles();
}

QCoro::Task<std::optional<QString>> chooseFolderWithDialog(QWidget* context, QString title) {
  QFileDialog* dialog = dialogFor(context, title);
  dialog->setFileMode(QFileDialog::Directory);
  dialog->setOption(QFileDialog::ShowDirsOnly);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  QCoro::Task<QStringList> choosing = runFileDialog(dialog);
  const QStringList chosen = co_await std::move(choosing);
  if (chosen.isEmpty() || chosen.first().isEmpty()) co_return std::nullopt;
  co_return chosen.first();
}

QCoro::Task<QStringList> chooseFilesWithDialog(QWidget* context, QString title, QString filter) {
  QFileDialog* dialog = dialogFor(context, title, filter);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  QCoro::Task<QStringList> choosing = runFileDialog(dialog);
  co_return co_await std::move(choosing);
}

} // namespace velmo
