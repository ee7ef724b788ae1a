#pragma once

#include "core/system/liveness.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QBoxLayout;
class QStackedLayout;

namespace velmo {

class NotesSession;
class StyledLabel;
class VButton;
class VersionList;
class VersionPreview;

// Where the history of a note is shown: beside the list of versions over the editor (tablet and desktop), or as a
// page of its own with the list above the preview (phone).
enum class HistoryPlacement { side, page };

// The history of one note: its versions grouped by day, the chosen one previewed against the current text, and
// "Restore this version" (after a confirmation; the current text is kept as a version first) and "Copy text". The
// arrow keys move through the versions, Enter restores, Escape closes.
class HistoryPanel : public QWidget {
  Q_OBJECT

public:
  HistoryPanel(NotesSession& session, QString noteId, HistoryPlacement placement, QWidget* parent = nullptr);

  VersionList* list() const { return list_; }
  VersionPreview* preview() const { return preview_; }
  const std::optional<QString>& shownVersion() const { return shown_; }

  // Asks, then makes the chosen version the note's text; the panel then closes.
  QCoro::Task<> restoreChosen();
  // The chosen version's title and text, as plain text, to the clipboard.
  void copyChosen();

signals:
  // The panel is done (closed, or its note restored or gone); whoever placed it takes it away.
  void closeRequested();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  QWidget* buildHeader(HistoryPlacement placement);
  QWidget* buildPreviewColumn();
  void refresh();
  void showVersion(const QString& versionId);

  NotesSession& session_;
  QString noteId_;
  QStackedLayout* stack_;
  VersionList* list_;
  VersionPreview* preview_;
  StyledLabel* versionInfo_;
  StyledLabel* versionTitle_;
  VButton* restore_;
  VButton* copy_;
  QBoxLayout* actions_;
  std::optional<QString> shown_;
  qint64 seenChange_ = -1;
  Liveness liveness_; // last member
};

} // namespace velmo
