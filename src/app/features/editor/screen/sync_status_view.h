#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace velmo {

class SyncEngine;
class StyledLabel;

// What the sync status shows for the engine's state; empty text shows nothing.
struct SyncStatusLook {
  QString text;
  QColor dot;
  QColor textColor;
};
SyncStatusLook syncStatusLook(bool syncing, const QString* errorCode, bool online);

// A small coloured dot and one caption line that follow the sync engine.
class SyncStatusView : public QWidget {
  Q_OBJECT

public:
  explicit SyncStatusView(SyncEngine& sync, QWidget* parent = nullptr);

  QString text() const;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void refresh();

  SyncEngine& sync_;
  StyledLabel* label_;
  QColor dot_;
};

} // namespace velmo
