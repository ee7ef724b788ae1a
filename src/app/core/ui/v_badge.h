#pragma once

#include "core/theme/material_icon.h"

#include <QColor>
#include <QWidget>

class QPainter;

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

  // The same pill drawn straight onto a painter, for painted rows of long lists.
  static QSize sizeFor(const QString& label, Icon icon);
  static void paint(QPainter& painter, const QRectF& box, const QString& label, VBadgeTone tone, Icon icon);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QString label_;
  VBadgeTone tone_;
  Icon icon_;
};

} // namespace velmo
