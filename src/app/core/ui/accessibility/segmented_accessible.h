#pragma once

#include "core/ui/accessibility/virtual_children.h"

#include <QAccessibleWidget>

namespace velmo {

class VSegmentedBase;

// A segmented control as a group of radio buttons, one child per painted segment, so that a screen reader hears
// each choice, which one is chosen and can choose another.
class SegmentedAccessible : public QAccessibleWidget {
public:
  explicit SegmentedAccessible(VSegmentedBase* control);

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* focusChild() const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  VSegmentedBase* control() const;

private:
  VirtualChildren segments_;
};

} // namespace velmo
