#pragma once

#include "core/theme/material_icon.h"

#include <QKeySequence>
#include <QString>
#include <QWidget>
#include <vector>

namespace velmo {

// One row of the note menu; a row without a value is a divider line.
struct NoteMenuEntry {
  QString value;
  QString label;
  Icon icon;
  bool danger = false;
  // The keys that run the same command outside the menu, shown at the row's end.
  QKeySequence shortcut = {};
};

// The note menu: a pop-up panel in the theme's dark wine with icon rows, steered by mouse or keyboard. It closes
// itself after a choice or a click outside.
class NoteMenu : public QWidget {
  Q_OBJECT

public:
  NoteMenu(std::vector<NoteMenuEntry> entries, QWidget* parent);

  // Shows the panel with its top-right corner at `topRight` (global coordinates).
  void popupAt(const QPoint& topRight);
  const std::vector<NoteMenuEntry>& entries() const { return entries_; }
  // Chooses the row with `value` as a click would.
  void choose(const QString& value);
  // The row the keyboard or the pointer is on, or -1.
  int highlightedRow() const { return hovered_; }
  QRect rowRect(int row) const;

  QSize sizeHint() const override;

signals:
  void chosen(const QString& value);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  int rowAt(int y) const;
  int rowTop(int row) const;
  int rowHeight(int row) const;
  void step(int direction);

  std::vector<NoteMenuEntry> entries_;
  int hovered_ = -1;
};

} // namespace velmo
