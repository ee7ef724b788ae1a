#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

namespace velmo {

// F6 and Shift+F6 move the keyboard between the regions of a screen (sidebar, list, editor), as desktop programs
// do. Entering a region puts the focus back where it was when the region was left, or on its first control.
class FocusRegions : public QObject {
  Q_OBJECT

public:
  // `regions` gives the regions shown now, in order; it is asked at every key press.
  FocusRegions(QWidget* screen, std::function<std::vector<QWidget*>()> regions);

  // Moves to the next region (or the previous one); returns the region now focused, or null.
  QWidget* cycle(bool forward);

private:
  static QWidget* firstControl(QWidget* region);

  QWidget* screen_;
  std::function<std::vector<QWidget*>()> regions_;
  QHash<QWidget*, QPointer<QWidget>> lastFocus_;
};

} // namespace velmo
