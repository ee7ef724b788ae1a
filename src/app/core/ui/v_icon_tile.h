#pragma once

#include "core/theme/material_icon.h"

#include <QWidget>

namespace velmo {

// A 36-pixel rounded tile holding an 18-pixel icon; it leads rows of settings and lists.
class VIconTile : public QWidget {
  Q_OBJECT

public:
  explicit VIconTile(Icon icon, QWidget* parent = nullptr);

  static constexpr int kSize = 36;
  void setIcon(Icon icon);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  Icon icon_;
};

} // namespace velmo
