#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

namespace velmo {

// Asks the user to confirm a destructive step. Completes with true only when the confirm button was pressed;
// cancel, a tap outside or Escape give false.
QCoro::Task<bool> showVConfirm(QWidget* context, const QString& confirmLabel, const QString& message,
                               const QString& title);

} // namespace velmo
