#pragma once

#include <QDate>
#include <QDateTime>
#include <QtGlobal>
#include <compare>

namespace velmo {

// A point in time with microsecond precision: microseconds since 1970-01-01T00:00:00Z. It is zone-free;
// local time comes in through `fromLocal`/`fromDateTime` and goes out through `toLocal`/`localDate`.
// QDateTime alone keeps only milliseconds, and item JSON carries microseconds when they are not zero.
class Timestamp {
public:
  constexpr Timestamp() = default; // the epoch
  static constexpr Timestamp fromMicros(qint64 micros) { return Timestamp(micros); }
  static Timestamp now();
  // Any QDateTime (local, UTC or offset); `extraMicros` (0-999) adds what the milliseconds cannot hold.
  static Timestamp fromDateTime(const QDateTime& time, int extraMicros = 0);
  // Local wall-clock date and time.
  static Timestamp fromLocal(QDate date, QTime time = QTime(0, 0));

  constexpr qint64 micros() const { return micros_; }
  qint64 millis() const;      // rounded toward the past
  int microRemainder() const; // 0-999, the part below the millisecond
  QDateTime toLocal() const;  // millisecond precision
  QDateTime toUtc() const;    // millisecond precision
  QDate localDate() const;

  constexpr Timestamp addMicros(qint64 micros) const { return Timestamp(micros_ + micros); }
  constexpr Timestamp addSecs(qint64 secs) const { return Timestamp(micros_ + secs * 1'000'000); }

  friend constexpr auto operator<=>(const Timestamp&, const Timestamp&) = default;

private:
  constexpr explicit Timestamp(qint64 micros) : micros_(micros) {}

  qint64 micros_ = 0;
};

} // namespace velmo
