/*
 * Turns time stamps into short English or Russian texts. The forms without an explicit "now" read
 * the clock and the language setting, then call the full forms, whose results depend only on their
 * arguments and the local time zone. Both the relative and the full date fall back on the short
 * date for older days.
 */
#include "core/ui/v_format.h"

#include "core/settings/app_settings.h"

#include <array>

namespace velmo {

namespace {

constexpr std::array<const char*, 12> kMonthsEn = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 12> kMonthsRu = {"янв", "фев", "мар", "апр", "мая", "июн",
                                                   "июл", "авг", "сен", "окт", "ноя", "дек"};

// The Russian text comes first in the arguments, although the flag asks for English. Both are
// decoded as UTF-8 because the Cyrillic literals are not Latin-1.
QString pick(bool english, const char* ru, const char* en) {
  return english ? QString::fromUtf8(en) : QString::fromUtf8(ru);
}

} // namespace

bool VFormat::english() {
  return AppSettings::instance().isEn();
}

QString VFormat::time(const QDateTime& t) {
  const QTime local = t.toLocalTime().time();
  return QStringLiteral("%1:%2")
      .arg(local.hour(), 2, 10, QLatin1Char('0'))
      .arg(local.minute(), 2, 10, QLatin1Char('0'));
}

QString VFormat::shortDate(const QDateTime& t, const QDateTime& now, bool english) {
  return shortDate(t.toLocalTime().date(), now.toLocalTime().date(), english);
}

QString VFormat::shortDate(QDate date, QDate today, bool english) {
  // Months count from 1 and the tables from 0, so March reads entry 2. The date must be valid,
  // since an invalid one has month 0.
  const auto month = static_cast<size_t>(date.month() - 1);
  QString text = english ? QStringLiteral("%1 %2").arg(QString::fromUtf8(kMonthsEn[month])).arg(date.day())
                         : QStringLiteral("%1 %2").arg(date.day()).arg(QString::fromUtf8(kMonthsRu[month]));
  if (date.year() != today.year()) {
    text += QStringLiteral(" %1").arg(date.year(), 4, 10, QLatin1Char('0'));
  }
  return text;
}

QString VFormat::fullDate(const QDateTime& t) {
  return fullDate(t, QDateTime::currentDateTime(), english());
}

QString VFormat::fullDate(const QDateTime& t, const QDateTime& now, bool english) {
  const QDate day = t.toLocalTime().date();
  const QDate today = now.toLocalTime().date();
  QString dayPart;
  // Calendar days are compared, not spans of 24 hours: 23:00 seen at 01:00 the next morning is
  // already "Yesterday".
  if (day == today) {
    dayPart = pick(english, "Сегодня", "Today");
  } else if (day == today.addDays(-1)) {
    dayPart = pick(english, "Вчера", "Yesterday");
  } else {
    dayPart = shortDate(t, now, english);
  }
  return dayPart + QStringLiteral(", ") + time(t);
}

QString VFormat::ago(const QDateTime& t) {
  return ago(t, QDateTime::currentDateTime(), english());
}

QString VFormat::ago(const QDateTime& t, const QDateTime& now, bool english) {
  // Whole minutes, truncated toward zero; a time in the future has a negative age and reads "now".
  const qint64 minutes = t.msecsTo(now) / 60000;
  if (minutes < 1) {
    return pick(english, "сейчас", "now");
  }
  // Minutes are tested before days, so 23:50 seen at 00:20 reads "30 min ago" and not "yesterday".
  if (minutes < 60) {
    return QString::number(minutes) + pick(english, " мин назад", " min ago");
  }
  // From an hour on, local calendar days decide: 22:00 seen at 01:00 is 180 minutes old but one
  // day back, so it reads "yesterday".
  const qint64 days = t.toLocalTime().date().daysTo(now.toLocalTime().date());
  if (days == 0) {
    return time(t);
  }
  if (days == 1) {
    return pick(english, "вчера", "yesterday");
  }
  if (days < 60) {
    return QString::number(days) + pick(english, " дн. назад", " days ago");
  }
  return shortDate(t, now, english);
}

} // namespace velmo
