#pragma once

#include "core/theme/material_icon.h"
#include "features/editor/editing/insert_kind.h"

#include <QStringList>
#include <QTextCursor>
#include <QWidget>
#include <functional>
#include <vector>

namespace velmo {

// One entry of the slash menu. Its label is chosen in the current language whenever the menu is shown.
struct SlashItem {
  QString ru;
  QString en;
  QStringList keywords;
  Icon icon;
  // Runs on a caret from which the "/" and the filter text are already gone.
  std::function<void(QTextCursor&)> action;

  QString label() const;
};

// The thirteen items; Image and File call `onInsert`.
std::vector<SlashItem> buildSlashItems(std::function<void(InsertKind)> onInsert);
// Indexes of the items one of whose keywords begins with `filter` (ignoring case); all of them for an empty filter.
std::vector<int> filterSlashItems(const std::vector<SlashItem>& items, const QString& filter);
// "/" opens the menu only in a paragraph, heading, list item, to-do or quote whose enclosing blocks are all of
// these types too (not in a code block or a table cell).
bool slashMenuAllowed(const QTextCursor& cursor);

// The floating list of matching items under the caret. It never takes the focus: the editor keeps typing into the
// document and steers the list with Up, Down, Enter and Escape.
class SlashMenuPopup : public QWidget {
  Q_OBJECT

public:
  explicit SlashMenuPopup(QWidget* parent);

  void setEntries(const std::vector<const SlashItem*>& entries);
  int selected() const { return selected_; }
  int count() const { return static_cast<int>(entries_.size()); }
  QString labelAt(int row) const;
  void moveSelection(int step);

  QSize sizeHint() const override;

signals:
  void chosen(int row);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

private:
  int rowAt(const QPoint& point) const;

  std::vector<const SlashItem*> entries_;
  QStringList labels_;
  int selected_ = 0;
};

} // namespace velmo
