#pragma once

#include "core/theme/material_icon.h"

#include <QWidget>

namespace velmo {

// A centred placeholder for an empty area: a muted icon, a title, an optional subtitle and an optional button
// (which the empty state takes over as a child).
class VEmptyState : public QWidget {
  Q_OBJECT

public:
  VEmptyState(Icon icon, const QString& title, const QString& subtitle = {}, QWidget* action = nullptr,
              QWidget* parent = nullptr);

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  // Wrapped labels take the width they are given, so it is set from the state's own width.
  QWidget* title_ = nullptr;
  QWidget* subtitle_ = nullptr;
};

} // namespace velmo
