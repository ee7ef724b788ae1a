/*
 * Sorts a width into three classes, each limit belonging to the wider one: 719.5 is phone, 720
 * tablet and 1100 desktop.
 */
#include "core/ui/v_layout.h"

#include <QWidget>

namespace velmo {

VLayout layoutOf(double windowWidth) {
  if (windowWidth < kTabletMinWidth) {
    return VLayout::phone;
  }
  return windowWidth >= kDesktopMinWidth ? VLayout::desktop : VLayout::tablet;
}

VLayout layoutOf(const QWidget* context) {
  if (context == nullptr) {
    return VLayout::phone;
  }
  return layoutOf(static_cast<double>(context->window()->width()));
}

} // namespace velmo
