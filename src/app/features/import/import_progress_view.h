#pragma once

#include "core/ui/v_dialog.h"

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace velmo {

class ImportRun;
class StyledLabel;
class VButton;
class VProgressBar;

// The import's dialog: while it runs, the counts, a progress bar and Cancel; once it has ended, what was brought
// over, what was left out and why (the first few, the rest in the log), "Show log" and Done. Follows the run.
class ImportProgressView : public QWidget {
  Q_OBJECT

public:
  // Rows of skipped items shown; the rest are counted and left to the log.
  static constexpr int kShownSkips = 6;

  ImportProgressView(ImportRun& run, std::function<bool()> openLog, VDialogCloser<bool> close,
                     QWidget* parent = nullptr);

private:
  void refresh();
  void showLog();
  void rebuildSkips();

  ImportRun& run_;
  std::function<bool()> openLog_;
  VDialogCloser<bool> close_;
  StyledLabel* title_;
  StyledLabel* status_;
  VProgressBar* bar_;
  QWidget* skips_;
  QVBoxLayout* skipRows_;
  VButton* cancel_;
  VButton* showLog_;
  VButton* done_;
  bool skipsShown_ = false;
};

} // namespace velmo
