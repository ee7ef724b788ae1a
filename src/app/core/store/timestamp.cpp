/*
 * Converts between microseconds since the epoch and Qt's date types, rounding milliseconds down so
 * that the remainder is never negative.
 */
#include "core/store/timestamp.h"

#include <chrono>

namespace velmo {

Timestamp Timestamp::now() {
  using namespace std::chrono;
  return fromMicros(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

Timestamp Timestamp::fromDateTime(const QDateTime& time, int extraMicros) {
  return fromMicros(time.toMSecsSinceEpoch() * 1000 + extraMicros);
}

Timestamp Timestamp::fromLocal(QDate date, QTime time) {
  return fromDateTime(QDateTime(date, time, Qt::LocalTime));
}

qint64 Timestamp::millis() const {
  const qint64 ms = micros_ / 1000;
  // Division truncates toward zero, so times before 1970 need a correction: -1 µs gives 0 with
  // remainder -1, hence -1 ms, and microRemainder() returns -1 + 1000 = 999.
  return (micros_ % 1000 < 0) ? ms - 1 : ms;
}

int Timestamp::microRemainder() const {
  return static_cast<int>(micros_ - millis() * 1000);
}

QDateTime Timestamp::toLocal() const {
  return QDateTime::fromMSecsSinceEpoch(millis(), Qt::LocalTime);
}

QDateTime Timestamp::toUtc() const {
  return QDateTime::fromMSecsSinceEpoch(millis(), Qt::UTC);
}

QDate Timestamp::localDate() const {
  return toLocal().date();
}

} // namespace velmo
