#pragma once

#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;
class QWidget;

namespace velmo {

// One animated number of a control (hover amount, opacity, knob position) that repaints its widget as it moves.
// While the widget is hidden the value jumps, so off-screen renders show the final look.
class Transition : public QObject {
  Q_OBJECT

public:
  Transition(QWidget* target, int durationMs, qreal initial, QEasingCurve curve = QEasingCurve::OutCubic);

  qreal value() const { return value_; }
  qreal target() const { return target_; }
  void animateTo(qreal target);
  void jumpTo(qreal target);

private:
  QWidget* widget_;
  QVariantAnimation* animation_;
  qreal value_;
  qreal target_;
};

} // namespace velmo
