#pragma once

#include "core/theme/material_icon.h"
#include "core/ui/v_tappable.h"

namespace velmo {

// One reading of the quick-add field ("Tomorrow, 10:00", "High priority") as a wine pill with a close mark.
// A tap, or Enter, Space or Delete while it has the focus, takes the reading back.
class QuickAddChip : public VTappable {
  Q_OBJECT

public:
  QuickAddChip(Icon icon, const QString& label, std::function<void()> onRemove, QWidget* parent = nullptr);

  QString label() const { return label_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;
  bool isActivationKey(int key) const override;

private:
  Icon icon_;
  QString label_;
};

} // namespace velmo
