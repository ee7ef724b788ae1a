#pragma once

#include <QAccessible>
#include <QAccessibleInterface>

namespace velmo {

// A painted part of a control (a segment, a menu row, a to-do box): a leaf of the accessibility tree without an
// object of its own, living as long as its control's interface, which lists it as a child. Subclasses say what
// the part is; this holds what every part shares.
class AccessiblePart : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  explicit AccessiblePart(QAccessibleInterface* owner) : owner_(owner) {}

  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return owner_->window(); }
  QAccessibleInterface* parent() const override { return owner_; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  void setText(QAccessible::Text, const QString&) override {}
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

protected:
  QAccessibleInterface* owner() const { return owner_; }

private:
  QAccessibleInterface* owner_;
};

} // namespace velmo
