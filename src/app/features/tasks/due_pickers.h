#pragma once

#include <QDate>
#include <QTime>
#include <optional>
#include <qcoro/qcorotask.h>

class QWidget;

namespace velmo {

// The due-date picker: a themed calendar from 1 January of last year to 1 January ten years on, starting at
// `start` or today. Completes with the chosen date, or none when cancelled.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, std::optional<QDate> start, QDate today);

// The reminder-time picker, always on a 24-hour clock, starting at `start` or 09:00.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, std::optional<QTime> start);

// The selectable range of the date picker for a given today.
struct DateRange {
  QDate first;
  QDate last;
};
DateRange dueDateRange(QDate today);

} // namespace velmo
