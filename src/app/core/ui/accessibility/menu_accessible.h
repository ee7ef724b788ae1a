#pragma once

#include "core/ui/accessibility/virtual_children.h"

#include <QAccessibleWidget>

namespace velmo {

class NoteMenu;

// The kit's painted pop-up menu as a menu of items, each with its label, its shortcut and a press action.
class MenuAccessible : public QAccessibleWidget {
public:
  explicit MenuAccessible(NoteMenu* menu);

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* focusChild() const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  NoteMenu* menu() const;

private:
  VirtualChildren rows_;
};

} // namespace velmo
