#pragma once

#include <QAccessibleWidget>

namespace velmo {

class VDialogOverlay;

// A modal dialog, announced by the title its content marks (see markDialogTitle).
class DialogAccessible : public QAccessibleWidget {
public:
  explicit DialogAccessible(VDialogOverlay* overlay);

  QString text(QAccessible::Text t) const override;
  QAccessible::State state() const override;
};

} // namespace velmo
