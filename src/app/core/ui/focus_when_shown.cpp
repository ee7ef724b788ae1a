#include "core/ui/focus_when_shown.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace velmo::kit {
namespace {

// Waits for the view's next show, focuses the field and goes away; owned by the view meanwhile.
class FocusOnShow : public QObject {
public:
  FocusOnShow(QWidget& view, QWidget& field) : QObject(&view), field_(&field) { view.installEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (field_) field_->setFocus(Qt::OtherFocusReason);
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

private:
  QPointer<QWidget> field_;
};

} // namespace

void focusWhenShown(QWidget& view, QWidget& field) {
  if (view.isVisible()) {
    field.setFocus(Qt::OtherFocusReason);
    return;
  }
  new FocusOnShow(view, field);
}

} // namespace velmo::kit
