#include "core/ui/row_in_sight.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QSignalBlocker>

namespace velmo::kit {
namespace {

class RowInSightOnArrival : public QObject {
public:
  explicit RowInSightOnArrival(QAbstractItemView& view) : QObject(&view), view_(view) { view.installEventFilter(this); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason &&
        view_.model() != nullptr && view_.selectionModel() != nullptr && !view_.currentIndex().isValid()) {
      const QModelIndex row = firstRowInSight();
      if (row.isValid()) {
        const QSignalBlocker quiet(view_.selectionModel());
        view_.selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
      }
    }
    return QObject::eventFilter(watched, event);
  }

private:
  // The first row wholly in sight, or the one cut at the top when no row below it is in sight.
  QModelIndex firstRowInSight() const {
    QModelIndex top = view_.indexAt(QPoint(view_.viewport()->width() / 2, 1));
    if (!top.isValid()) top = view_.model()->index(0, 0, view_.rootIndex()); // rows start lower, or none
    top = firstEnabledFrom(top);
    if (!top.isValid() || view_.visualRect(top).top() >= 0) return top;
    const QModelIndex next = firstEnabledFrom(top.siblingAtRow(top.row() + 1));
    return next.isValid() && view_.visualRect(next).top() < view_.viewport()->height() ? next : top;
  }

  // The row itself or the first enabled one after it (a header row between groups may not take the keys).
  QModelIndex firstEnabledFrom(QModelIndex row) const {
    for (; row.isValid(); row = row.siblingAtRow(row.row() + 1)) {
      if (row.flags() & Qt::ItemIsEnabled) return row;
    }
    return {};
  }

  QAbstractItemView& view_;
};

} // namespace

void startKeysAtRowInSight(QAbstractItemView& view) {
  new RowInSightOnArrival(view); // owned by the view
}

} // namespace velmo::kit
