#pragma once

#include "core/theme/material_icon.h"
#include "core/ui/v_badge.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace velmo {

// A rounded box that tells the user something: accent-tinted, with an icon, an optional title, the message and
// optional trailing actions (which the notice takes over as children). The actions stand at the right end; when the
// notice is too narrow to keep a readable message beside them, they move under the message.
class VNotice : public QWidget {
  Q_OBJECT

public:
  VNotice(const QString& message, VBadgeTone tone = VBadgeTone::neutral, const QString& title = {}, Icon icon = {},
          const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

  static constexpr int kRadius = 18;
  // The narrowest message that the actions may stand beside.
  static constexpr int kMinMessageBeside = 240;

  VBadgeTone tone() const { return tone_; }
  // Whether the actions are under the message (a narrow notice) rather than at its right end.
  bool actionsBelow() const { return actionsBelow_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void placeActions(bool below);

  VBadgeTone tone_;
  QHBoxLayout* row_ = nullptr;
  QVBoxLayout* column_ = nullptr;
  QWidget* actions_ = nullptr;
  bool actionsBelow_ = false;
};

} // namespace velmo
