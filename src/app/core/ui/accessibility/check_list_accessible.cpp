/*
 * Presents the check boxes painted into a text as children of the viewport's accessible interface.
 * The list interface numbers the boxes after the viewport's real child widgets and makes one small
 * interface per box on demand, kept in boxes_. Such an interface stores only its position, so each
 * query asks the source for the current boxes again, and a toggle goes back to the source under
 * that same position.
 */
#include "core/ui/accessibility/check_list_accessible.h"

#include "core/ui/accessibility/accessible_check_source.h"
#include "core/ui/accessibility/accessible_part.h"

#include <QWidget>

namespace velmo {

namespace {

// One painted box, known by its position in accessibleChecks(). After an edit of the text, the
// same interface describes whichever box now holds that position.
class CheckAccessible : public AccessiblePart {
public:
  CheckAccessible(CheckListAccessible* list, int index) : AccessiblePart(list), list_(list), index_(index) {}

  // An interface outlives its box when the text loses items, since the cache keeps it; it then
  // reports itself invalid.
  bool isValid() const override { return list_->isValid() && check().has_value(); }
  QAccessible::Role role() const override { return QAccessible::CheckBox; }
  QString text(QAccessible::Text t) const override {
    const std::optional<AccessibleCheck> box = check();
    return t == QAccessible::Name && box ? box->label : QString();
  }
  QRect rect() const override {
    const std::optional<AccessibleCheck> box = check();
    if (!box) return {};
    return QRect(list_->viewport()->mapToGlobal(box->rect.topLeft()), box->rect.size());
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    const std::optional<AccessibleCheck> box = check();
    state.checkable = true;
    // A box that is gone reads as unchecked, because check() is then empty.
    state.checked = box && box->checked;
    state.invisible = !list_->viewport()->isVisible();
    return state;
  }
  QStringList actionNames() const override { return {toggleAction()}; }
  void doAction(const QString& actionName) override {
    // The check() test keeps a stale position from reaching the source after the box has gone.
    if (actionName == toggleAction() && check()) list_->source().toggleAccessibleCheck(index_);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {QStringLiteral("Ctrl+Return")}; }

private:
  std::optional<AccessibleCheck> check() const {
    const std::vector<AccessibleCheck> boxes = list_->source().accessibleChecks();
    // The list is fetched anew on each call, so a position past its end means that the box no
    // longer exists.
    if (index_ >= static_cast<int>(boxes.size())) return std::nullopt;
    return boxes[static_cast<std::size_t>(index_)];
  }

  CheckListAccessible* list_;
  int index_;
};

} // namespace

CheckListAccessible::CheckListAccessible(QWidget* viewport, AccessibleCheckSource& source)
    : QAccessibleWidget(viewport, QAccessible::Client), source_(source) {}

// The viewport's own widgets (a header laid over the text, such as a title and tags) come first, then the boxes:
// without them a screen reader walking the tree would never find what sits in the viewport.
int CheckListAccessible::childCount() const {
  return QAccessibleWidget::childCount() + static_cast<int>(source_.accessibleChecks().size());
}

// Widgets take the first indexes. With 2 widgets and 3 boxes, index 3 gives box 1, while index 5
// would be box 3 and gives null.
QAccessibleInterface* CheckListAccessible::child(int index) const {
  const int widgets = QAccessibleWidget::childCount();
  if (index < widgets) return QAccessibleWidget::child(index);
  const int box = index - widgets;
  if (box >= static_cast<int>(source_.accessibleChecks().size())) return nullptr;
  auto* self = const_cast<CheckListAccessible*>(this);
  return boxes_.at(box, [self, box] { return new CheckAccessible(self, box); });
}

// The inverse of child(): a box's position is shifted by the number of widgets, and anything not
// in the cache is left to the base class.
int CheckListAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const int box = boxes_.indexOf(child);
  return box >= 0 ? QAccessibleWidget::childCount() + box : QAccessibleWidget::indexOfChild(child);
}

QAccessibleInterface* CheckListAccessible::childAt(int x, int y) const {
  const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
  // Box rectangles are in viewport coordinates, hence the mapping of the screen point above. Boxes
  // are tried before the child widgets.
  const std::vector<AccessibleCheck> boxes = source_.accessibleChecks();
  for (std::size_t i = 0; i < boxes.size(); ++i)
    if (boxes[i].rect.contains(local)) return child(QAccessibleWidget::childCount() + static_cast<int>(i));
  return QAccessibleWidget::childAt(x, y);
}

} // namespace velmo
