#pragma once

#include "features/editor/body/slash_menu.h"
#include "features/editor/editing/insert_kind.h"

#include <QObject>
#include <functional>
#include <vector>

class QKeyEvent;
class QTextCursor;
class QTextEdit;

namespace velmo {

// The slash menu of one editor: where the "/" was typed, the items matching the text typed after it and the popup
// under the caret. The editor keeps the focus and hands the menu its keys while it is open.
class SlashMenuControl : public QObject {
  Q_OBJECT

public:
  // Image and File call `onInsert`.
  SlashMenuControl(QTextEdit& editor, std::function<void(InsertKind)> onInsert);

  const std::vector<SlashItem>& items() const { return items_; }
  SlashMenuPopup* popup() const { return popup_; }
  bool isOpen() const { return slashPosition_ >= 0; }

  // Types "/" at `cursor` and opens the menu where the block allows it; false (nothing typed) elsewhere.
  bool open(QTextCursor& cursor);
  // Follows the caret: filters by the text after the "/" and moves the popup; closes once the caret left it.
  void refresh();
  void close();
  // Up, Down, Escape, Enter and Tab while the menu is open; false for keys it leaves to the editor.
  bool handleKey(const QKeyEvent& event);
  // Replaces the "/" and the filter by the `row`-th matching item.
  void choose(int row);

private:
  QTextEdit& editor_;
  std::vector<SlashItem> items_;
  SlashMenuPopup* popup_;
  std::vector<int> entries_;
  int slashPosition_ = -1;
};

} // namespace velmo
