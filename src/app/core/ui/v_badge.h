#pragma once

#include <QColor>
#include <QWidget>

#include "core/theme/material_icon.h"

namespace velmo {

enum class VBadgeTone { neutral, wine, warning, danger };

struct ToneColors {
  QColor background;
  QColor foreground;
  QColor noticeAccent;
};

ToneColors toneColors(VBadgeTone tone);

// A small pill with a tone's colours, an optional 12-pixel icon and an 11-pixel label.
class VBadge : public QWidget {
  Q_OBJECT

 public:
  VBadge(const QString& label, VBadgeTone tone = VBadgeTone::neutral, Icon icon = {}, QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setTone(VBadgeTone tone);
  QString label() const { return label_; }
  VBadgeTone tone() const { return tone_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  VBadgeTone tone_;
  Icon icon_;
};

}  // namespace velmo
