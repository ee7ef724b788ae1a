/*
 * Exposes the rows of a painted menu as accessible items. The menu's interface creates a row's
 * interface when it is first asked for and keeps it in rows_; that interface holds a row number
 * and reads the label, state and position from the menu's current entries. Pressing an item passes
 * the entry's value to the menu's choose().
 */
#include "core/ui/accessibility/menu_accessible.h"

#include "core/ui/accessibility/accessible_part.h"
#include "core/ui/note_menu.h"

namespace velmo {

namespace {

// A menu row, separators included. Most queries index the entries without a check, so they hold
// only while isValid() is true.
class MenuItemAccessible : public AccessiblePart {
public:
  MenuItemAccessible(MenuAccessible* menu, int row) : AccessiblePart(menu), menu_(menu), row_(row) {}

  bool isValid() const override { return menu_->isValid() && row_ < static_cast<int>(menu_->menu()->entries().size()); }
  QAccessible::Role role() const override {
    // An entry with an empty value is a separator; the state and the actions below use the same
    // test.
    return entry().value.isEmpty() ? QAccessible::Separator : QAccessible::MenuItem;
  }
  QString text(QAccessible::Text t) const override {
    switch (t) {
    case QAccessible::Name:
      return entry().label;
    case QAccessible::Accelerator:
      return entry().shortcut.toString(QKeySequence::NativeText);
    default:
      return {};
    }
  }
  QRect rect() const override {
    const QRect local = menu_->menu()->rowRect(row_);
    return QRect(menu_->menu()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    // A separator keeps the default state: it cannot take focus and offers nothing to press.
    if (entry().value.isEmpty()) return state;
    state.focusable = true;
    // The rows are not widgets, so the highlighted row stands in for the focused one.
    state.focused = menu_->menu()->highlightedRow() == row_;
    state.invisible = !menu_->menu()->isVisible();
    return state;
  }
  QStringList actionNames() const override {
    return entry().value.isEmpty() ? QStringList() : QStringList{pressAction()};
  }
  void doAction(const QString& actionName) override {
    // A separator ignores a press even when a client sends one without looking at actionNames().
    if (actionName == pressAction() && !entry().value.isEmpty()) menu_->menu()->choose(entry().value);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {QStringLiteral("Return")}; }

private:
  const NoteMenuEntry& entry() const { return menu_->menu()->entries()[static_cast<std::size_t>(row_)]; }

  MenuAccessible* menu_;
  int row_;
};

} // namespace

MenuAccessible::MenuAccessible(NoteMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

NoteMenu* MenuAccessible::menu() const {
  return static_cast<NoteMenu*>(widget());
}

int MenuAccessible::childCount() const {
  return static_cast<int>(menu()->entries().size());
}

QAccessibleInterface* MenuAccessible::child(int index) const {
  // The range check also serves focusChild(), which passes the highlighted row on unchecked: a row
  // outside the entries, such as -1, gives null.
  if (index < 0 || index >= childCount()) return nullptr;
  auto* self = const_cast<MenuAccessible*>(this);
  return rows_.at(index, [self, index] { return new MenuItemAccessible(self, index); });
}

// Only rows already requested through child() are in the cache; for any other interface the result
// is -1.
int MenuAccessible::indexOfChild(const QAccessibleInterface* child) const {
  return rows_.indexOf(child);
}

QAccessibleInterface* MenuAccessible::focusChild() const {
  return child(menu()->highlightedRow());
}

QAccessibleInterface* MenuAccessible::childAt(int x, int y) const {
  const QPoint local = menu()->mapFromGlobal(QPoint(x, y));
  // Row rectangles are in the menu's coordinates, so the screen point is mapped first. A point
  // outside all the rows gives null.
  for (int row = 0; row < childCount(); ++row)
    if (menu()->rowRect(row).contains(local)) return child(row);
  return nullptr;
}

} // namespace velmo
