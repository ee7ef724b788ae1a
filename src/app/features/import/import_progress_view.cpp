/*
 * Shows a running import and then its summary. The constructor builds the fixed widgets; refresh()
 * then derives texts and visibility from the run's current state, on each changed signal and once
 * at the start. While the run goes on there is a bar and Cancel; once it has ended these give way
 * to Done, the skipped notes and, in some cases, Show log. The view holds only a reference to the
 * ImportRun, which must outlive it.
 */
#include "features/import/import_progress_view.h"

#include "core/l10n/l10n.h"
#include "core/state/import_run.h"
#include "core/theme/material_icon.h"
#include "core/theme/text_styles.h"
#include "core/ui/right_flow_layout.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_progress_bar.h"
#include "core/ui/v_toast.h"
#include "features/import/import_texts.h"

#include <QVBoxLayout>

namespace velmo {

ImportProgressView::ImportProgressView(ImportRun& run, std::function<bool()> openLog, VDialogCloser<bool> close,
                                       QWidget* parent)
    : QWidget(parent), run_(run), openLog_(std::move(openLog)), close_(std::move(close)) {
  setObjectName(QStringLiteral("import-progress"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  title_ = new StyledLabel(QString(), TextStyles::title(), this);
  title_->setObjectName(QStringLiteral("import-title"));
  title_->setWrapping(true);
  column->addWidget(title_);
  column->addSpacing(8);
  status_ = new StyledLabel(QString(), TextStyles::body(), this);
  status_->setObjectName(QStringLiteral("import-status"));
  status_->setWrapping(true);
  column->addWidget(status_);
  column->addSpacing(14);
  bar_ = new VProgressBar(std::nullopt, this);
  bar_->setObjectName(QStringLiteral("import-bar"));
  column->addWidget(bar_);

  skips_ = new QWidget(this);
  skips_->setObjectName(QStringLiteral("import-skipped"));
  skipRows_ = new QVBoxLayout(skips_);
  skipRows_->setContentsMargins(0, 0, 0, 0);
  skipRows_->setSpacing(4);
  column->addWidget(skips_);
  column->addSpacing(20);

  auto* buttons = new RightFlowLayout(8);
  showLog_ = new VButton(
      velmo::tr(QStringLiteral("Показать журнал"), QStringLiteral("Show log")), [this] { showLog(); },
      VButtonKind::ghost, this);
  showLog_->setObjectName(QStringLiteral("import-show-log"));
  // Asks the run to stop without closing the dialog, so the summary of what was imported can still
  // be shown.
  cancel_ = new VButton(
      velmo::tr(QStringLiteral("Отменить"), QStringLiteral("Cancel")), [this] { run_.cancel(); }, VButtonKind::ghost,
      this);
  cancel_->setObjectName(QStringLiteral("import-cancel"));
  done_ = new VButton(
      velmo::tr(QStringLiteral("Готово"), QStringLiteral("Done")), [this] { close_(true); }, VButtonKind::primary,
      this);
  done_->setObjectName(QStringLiteral("import-done"));
  buttons->addWidget(showLog_);
  buttons->addWidget(cancel_);
  buttons->addWidget(done_);
  column->addLayout(buttons);

  connect(&run_, &ImportRun::changed, this, &ImportProgressView::refresh);
  // The run may have moved on before this view was connected, so its present state is read at
  // once.
  refresh();
}

// Works from the run's state alone, so it can be called repeatedly. The skip rows are added rather
// than replaced, which is why skipsShown_ guards them.
void ImportProgressView::refresh() {
  const bool ended = run_.ended();
  switch (run_.stage()) {
  case ImportRun::Stage::reading:
  case ImportRun::Stage::writing:
    title_->setText(velmo::tr(QStringLiteral("Импорт заметок"), QStringLiteral("Importing notes")));
    break;
  case ImportRun::Stage::finished:
    title_->setText(velmo::tr(QStringLiteral("Импорт завершён"), QStringLiteral("Import finished")));
    break;
  case ImportRun::Stage::cancelled:
    title_->setText(velmo::tr(QStringLiteral("Импорт остановлен"), QStringLiteral("Import stopped")));
    break;
  case ImportRun::Stage::failed:
    title_->setText(velmo::tr(QStringLiteral("Импорт прерван"), QStringLiteral("Import interrupted")));
    break;
  }

  QString status;
  if (ended) {
    status = import_texts::imported(run_);
    if (run_.stage() == ImportRun::Stage::failed) {
      status += u' ' + velmo::tr(QStringLiteral("Остальное записать не удалось — подробности в журнале."),
                                 QStringLiteral("The rest could not be written; the log has the details."));
    }
  } else if (run_.cancelling()) {
    // A stop that has been asked for outranks the stage here, so the text changes while the
    // current note is still being finished.
    status = velmo::tr(QStringLiteral("Останавливаем после текущей заметки…"),
                       QStringLiteral("Stopping after the current note…"));
  } else if (run_.stage() == ImportRun::Stage::reading) {
    status = velmo::tr(QStringLiteral("Читаем файлы…"), QStringLiteral("Reading the files…"));
  } else {
    status = import_texts::notesProgress(run_.notesWritten(), run_.notesTotal());
  }
  status_->setText(status);

  bar_->setVisible(!ended);
  // The total is tested to avoid dividing by zero. 3 notes of 12 give 0.25; while reading, or with
  // a total of 0, the bar has no value.
  if (run_.stage() == ImportRun::Stage::writing && run_.notesTotal() > 0) {
    bar_->setValue(static_cast<qreal>(run_.notesWritten()) / run_.notesTotal());
  } else if (!ended) {
    bar_->setValue(std::nullopt);
  }

  if (ended && !skipsShown_) rebuildSkips();
  skips_->setVisible(ended && !run_.skipped().empty());
  cancel_->setVisible(!ended);
  // With a stop pending the action is empty, so another press does not call cancel() again.
  cancel_->setAction(run_.cancelling() ? std::function<void()>() : [this] { run_.cancel(); });
  done_->setVisible(ended);
  showLog_->setVisible(ended && (!run_.skipped().empty() || run_.stage() == ImportRun::Stage::failed));
}

void ImportProgressView::rebuildSkips() {
  // Set even when nothing was skipped, so later refreshes do not come back here. The rows are a
  // snapshot, which is why this waits for the end of the run.
  skipsShown_ = true;
  const std::vector<ImportSkip>& skipped = run_.skipped();
  if (skipped.empty()) return;
  skipRows_->addSpacing(14);
  const int count = static_cast<int>(skipped.size());
  auto* heading = new StyledLabel(velmo::tr(QStringLiteral("Пропущено: %1"), QStringLiteral("Skipped: %1")).arg(count),
                                  TextStyles::label(), skips_);
  heading->setObjectName(QStringLiteral("import-skipped-count"));
  skipRows_->addWidget(heading);
  // At most kShownSkips rows are made, so a long list cannot stretch the dialog without limit.
  // With ten more skips than that, the closing line counts the remaining 10.
  for (int i = 0; i < std::min(count, kShownSkips); ++i) {
    auto* row =
        new StyledLabel(import_texts::skipLine(skipped[static_cast<std::size_t>(i)]), TextStyles::caption(), skips_);
    row->setWrapping(true);
    row->setObjectName(QStringLiteral("import-skip-row"));
    skipRows_->addWidget(row);
  }
  if (count > kShownSkips) {
    skipRows_->addWidget(new StyledLabel(
        velmo::tr(QStringLiteral("…и ещё %1 — все они в журнале"), QStringLiteral("…and %1 more, all in the log"))
            .arg(count - kShownSkips),
        TextStyles::caption(), skips_));
  }
}

void ImportProgressView::showLog() {
  // A missing callback and one that returns false are treated alike: the toast reports the
  // failure.
  if (openLog_ && openLog_()) return;
  showVToast(this, velmo::tr(QStringLiteral("Не удалось открыть журнал."), QStringLiteral("Could not open the log.")),
             true);
}

} // namespace velmo
