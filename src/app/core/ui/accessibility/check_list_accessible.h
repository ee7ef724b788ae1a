#pragma once

#include "core/ui/accessibility/virtual_children.h"

#include <QAccessibleWidget>

namespace velmo {

class AccessibleCheckSource;

// The viewport of a text that paints check boxes: besides what the viewport is, it holds one check box per
// painted box, named by the item's text, that a screen reader reads and toggles.
class CheckListAccessible : public QAccessibleWidget {
public:
  CheckListAccessible(QWidget* viewport, AccessibleCheckSource& source);

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  AccessibleCheckSource& source() const { return source_; }
  QWidget* viewport() const { return widget(); }

private:
  AccessibleCheckSource& source_;
  VirtualChildren boxes_;
};

} // namespace velmo
