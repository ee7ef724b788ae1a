#pragma once

#include <QDateTime>
#include <QString>

namespace velmo {

// Dates and times as the screens show them, in local time and the current language. Each function has a form
// with an explicit "now" and language, which the short forms call with the clock and the settings.
class VFormat {
public:
  // "09:05": the hour 00-23 and the minute.
  static QString time(const QDateTime& t);
  // "Today, 09:05", "Yesterday, 18:30", or the short date and the time.
  static QString fullDate(const QDateTime& t);
  static QString fullDate(const QDateTime& t, const QDateTime& now, bool english);
  // "now", "5 min ago", the clock time today, "yesterday", "3 days ago", or the short date from 60 days on.
  static QString ago(const QDateTime& t);
  static QString ago(const QDateTime& t, const QDateTime& now, bool english);
  // "Mar 4" / "4 мар", with the year appended when it is not the current one.
  static QString shortDate(const QDateTime& t, const QDateTime& now, bool english);
  // The same for calendar dates (no time-zone conversion).
  static QString shortDate(QDate date, QDate today, bool english);

private:
  static bool english();
};

} // namespace velmo
