/*
 * Moves the focus by asking for the current regions, finding the one that holds it, noting the
 * focused widget there, and trying regions in order until one has a target. The memory is updated
 * only during such a move, not when the focus changes by mouse or Tab.
 */
#include "app/focus_regions.h"

#include <QApplication>
#include <QShortcut>

namespace velmo {

FocusRegions::FocusRegions(QWidget* screen, std::function<std::vector<QWidget*>()> regions)
    : QObject(screen), screen_(screen), regions_(std::move(regions)) {
  auto* next = new QShortcut(QKeySequence(Qt::Key_F6), screen);
  connect(next, &QShortcut::activated, this, [this] { cycle(true); });
  auto* previous = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), screen);
  connect(previous, &QShortcut::activated, this, [this] { cycle(false); });
}

// Walks Qt's focus chain, a ring through the whole window, so widgets outside the region are
// skipped and coming back to the region ends the search.
QWidget* FocusRegions::firstControl(QWidget* region) {
  if (region->isVisible() && region->isEnabled() && (region->focusPolicy() & Qt::TabFocus)) return region;
  for (QWidget* widget = region->nextInFocusChain(); widget != region; widget = widget->nextInFocusChain()) {
    if (!region->isAncestorOf(widget)) continue;
    if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) return widget;
  }
  return nullptr;
}

QWidget* FocusRegions::cycle(bool forward) {
  std::vector<QWidget*> regions;
  for (QWidget* region : regions_())
    if (region != nullptr && region->isVisible()) regions.push_back(region);
  if (regions.empty()) return nullptr;
  QWidget* focused = QApplication::focusWidget();
  int current = -1;
  for (int i = 0; i < static_cast<int>(regions.size()); ++i) {
    if (focused != nullptr && (regions[static_cast<std::size_t>(i)] == focused ||
                               regions[static_cast<std::size_t>(i)]->isAncestorOf(focused))) {
      current = i;
      lastFocus_[regions[static_cast<std::size_t>(i)]] = focused;
    }
  }
  const int count = static_cast<int>(regions.size());
  for (int step = 1; step <= count; ++step) {
    // With three regions, going back from 0 gives (-1 % 3 + 3) % 3 = 2; without the added count
    // the index would be negative. The last step lands on the current region again.
    const int index = current < 0 ? (forward ? step - 1 : count - step)
                                  : ((current + (forward ? step : -step)) % count + count) % count;
    QWidget* region = regions[static_cast<std::size_t>(index)];
    QWidget* target = lastFocus_.value(region);
    // A remembered widget may since have been deleted, which its QPointer turns into null, or
    // hidden or moved out of the region.
    if (target == nullptr || !target->isVisible() || !region->isAncestorOf(target)) target = firstControl(region);
    if (target == nullptr) continue;
    target->setFocus(Qt::TabFocusReason); // by keys: the focus ring shows
    return region;
  }
  return nullptr;
}

} // namespace velmo
