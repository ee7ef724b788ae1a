#pragma once

#include "core/theme/material_icon.h"
#include "core/ui/v_badge.h"

#include <QList>
#include <QWidget>

namespace velmo {

// A rounded box that tells the user something: accent-tinted, with an icon, an optional title, the message and
// optional trailing actions (which the notice takes over as children).
class VNotice : public QWidget {
  Q_OBJECT

public:
  VNotice(const QString& message, VBadgeTone tone = VBadgeTone::neutral, const QString& title = {}, Icon icon = {},
          const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

  static constexpr int kRadius = 18;

  VBadgeTone tone() const { return tone_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  VBadgeTone tone_;
};

} // namespace velmo
