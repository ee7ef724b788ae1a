#pragma once

#include <QRect>
#include <QString>
#include <vector>

namespace velmo {

// One check box painted inside a text (a to-do item of the note editor).
struct AccessibleCheck {
  QString label;
  bool checked = false;
  QRect rect; // in the coordinates of the text's viewport
};

// Implemented by a text editor (a QAbstractScrollArea) that paints check boxes into its text, so that assistive
// technology finds them as check boxes inside the editor's viewport and can toggle them.
class AccessibleCheckSource {
public:
  virtual std::vector<AccessibleCheck> accessibleChecks() const = 0;
  virtual void toggleAccessibleCheck(int index) = 0;

protected:
  AccessibleCheckSource();
  ~AccessibleCheckSource() = default;
};

} // namespace velmo
