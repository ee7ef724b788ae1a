/*
 * Walks the window's circular focus chain from the container until it meets an outside widget that
 * accepts Tab; arriving back at the container means there is none.
 */
#include "core/ui/focus_out_of.h"

#include <QWidget>

namespace velmo::kit {

bool focusOutOf(QWidget& container, bool forward) {
  QWidget* next = &container;
  while (true) {
    next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    if (next == &container) return false;
    if (container.isAncestorOf(next)) continue;
    if (next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) && !next->isWindow()) break;
  }
  next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

} // namespace velmo::kit
