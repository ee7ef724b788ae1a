#pragma once

#include <QAccessible>
#include <QHash>
#include <functional>

namespace velmo {

// The child interfaces of a control whose parts are painted rather than widgets (segments, menu rows, to-do
// boxes). Each part gets one registered interface, made on first use and kept so that its id stays the same; the
// owner's interface holds this and so deletes them when it goes with its widget.
class VirtualChildren {
public:
  VirtualChildren() = default;
  VirtualChildren(const VirtualChildren&) = delete;
  VirtualChildren& operator=(const VirtualChildren&) = delete;
  ~VirtualChildren() {
    for (const QAccessible::Id id : std::as_const(ids_))
      QAccessible::deleteAccessibleInterface(id);
  }

  // The interface of part `index`, made by `make` the first time.
  QAccessibleInterface* at(int index, const std::function<QAccessibleInterface*()>& make) const {
    const auto found = ids_.constFind(index);
    if (found != ids_.constEnd()) return QAccessible::accessibleInterface(*found);
    QAccessibleInterface* part = make();
    ids_.insert(index, QAccessible::registerAccessibleInterface(part));
    return part;
  }

  int indexOf(const QAccessibleInterface* part) const {
    for (auto it = ids_.constBegin(); it != ids_.constEnd(); ++it)
      if (QAccessible::accessibleInterface(it.value()) == part) return it.key();
    return -1;
  }

private:
  mutable QHash<int, QAccessible::Id> ids_;
};

} // namespace velmo
