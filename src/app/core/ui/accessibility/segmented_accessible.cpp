/*
 * Presents a segmented control as a group with one radio button per segment. The group's interface
 * finds a segment by index, by focus or by screen point, and all three go through child(), which
 * checks the range and creates the interface on first use. Choosing a segment is handed back to
 * the control.
 */
#include "core/ui/accessibility/segmented_accessible.h"

#include "core/ui/accessibility/accessible_part.h"
#include "core/ui/v_segmented.h"

namespace velmo {

namespace {

// One segment. It holds the index only: the segment's texts and states are read from the control each time.
class SegmentAccessible : public AccessiblePart {
public:
  SegmentAccessible(SegmentedAccessible* group, int index) : AccessiblePart(group), group_(group), index_(index) {}

  // The cached interface stays when the number of segments shrinks. With 3 segments left, the one
  // with index 3 turns invalid.
  bool isValid() const override { return group_->isValid() && index_ < group_->control()->segmentCount(); }
  QAccessible::Role role() const override { return QAccessible::RadioButton; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? group_->control()->segmentLabel(index_) : QString();
  }
  QRect rect() const override {
    const VSegmentedBase* control = group_->control();
    const QRect local = control->segmentRect(index_);
    return QRect(control->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    const VSegmentedBase* control = group_->control();
    state.checkable = true;
    // Checked and focused are separate: the keyboard focus may rest on one segment while another
    // is the selected one.
    state.checked = control->selectedIndex() == index_;
    state.focusable = true;
    // The control itself holds the keyboard focus, so a segment counts as focused only while the
    // control has it.
    state.focused = control->hasFocus() && control->focusedSegment() == index_;
    state.disabled = !control->isEnabled();
    state.invisible = !control->isVisible();
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& actionName) override {
    // The index goes to the control as it is; nothing here compares it with the current number of
    // segments.
    if (actionName == pressAction()) group_->control()->chooseSegment(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {QStringLiteral("Space")}; }

private:
  SegmentedAccessible* group_;
  int index_;
};

} // namespace

SegmentedAccessible::SegmentedAccessible(VSegmentedBase* control) : QAccessibleWidget(control, QAccessible::Grouping) {}

VSegmentedBase* SegmentedAccessible::control() const {
  return static_cast<VSegmentedBase*>(widget());
}

int SegmentedAccessible::childCount() const {
  return control()->segmentCount();
}

QAccessibleInterface* SegmentedAccessible::child(int index) const {
  // focusChild() and childAt() rely on this check, as they pass on the control's answer untested;
  // an index out of range becomes null.
  if (index < 0 || index >= childCount()) return nullptr;
  // child() is const in Qt's interface, but a segment keeps a non-const pointer to its group,
  // which it needs to choose a segment.
  auto* self = const_cast<SegmentedAccessible*>(this);
  return segments_.at(index, [self, index] { return new SegmentAccessible(self, index); });
}

// Gives -1 for an interface that is not in the cache, which includes segments not yet requested
// through child().
int SegmentedAccessible::indexOfChild(const QAccessibleInterface* child) const {
  return segments_.indexOf(child);
}

// Null without keyboard focus, even if the control still remembers a focused segment.
QAccessibleInterface* SegmentedAccessible::focusChild() const {
  return control()->hasFocus() ? child(control()->focusedSegment()) : nullptr;
}

// The control does the hit test in its own coordinates, so the screen point is mapped before it is
// asked.
QAccessibleInterface* SegmentedAccessible::childAt(int x, int y) const {
  return child(control()->segmentAt(control()->mapFromGlobal(QPoint(x, y))));
}

} // namespace velmo
