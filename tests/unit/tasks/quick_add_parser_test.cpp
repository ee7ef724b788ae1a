/*
 * Feeds typed task lines to QuickAddParser and checks what it takes out of them: a due date, a
 * time, a priority, and the title that remains. Each table row is a Case with its own instant and
 * time zone, which parse hands to a new parser before expectReading compares the outcome field by
 * field. Because the current time is passed in, the results do not depend on when or where the
 * tests run. The last test covers the phrases the parser reports, and how handing their keys back
 * as dismissed returns those words to the title.
 */
#include "features/tasks/quick_add_parser.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// Thursday 12 March 2026, 14:30 in Berlin.
constexpr const char* kThursday = "2026-03-12T14:30:00+01:00";
constexpr const char* kBerlin = "Europe/Berlin";

// Input and expected reading in one row. Fields with a default may be left off the end, and then
// they demand that no date, time or priority is found, which is how the rows of plain text check
// that nothing was read into them.
struct Case {
  const char* now;  // an instant
  const char* zone; // the user's time zone
  const char* text;
  const char* title;
  const char* due = "";  // yyyy-MM-dd, "" for none
  const char* time = ""; // HH:mm, "" for none
  std::optional<TaskPriority> priority = std::nullopt;
};

QuickAdd parse(const Case& c, const QSet<QString>& dismissed = {}) {
  // The text carries a UTC offset, which fixes the instant even in an hour that a clock change
  // repeats. The zone is given separately and decides which local date and time that instant is.
  const QDateTime now = QDateTime::fromString(QString::fromUtf8(c.now), Qt::ISODate);
  // EXPECT, because ASSERT returns without a value and does not compile in a function that has to
  // return one.
  EXPECT_TRUE(now.isValid()) << c.now;
  const QTimeZone zone(QByteArray(c.zone));
  // An id the system does not know gives an invalid zone, which is reported here rather than
  // showing up only as a wrong date.
  EXPECT_TRUE(zone.isValid()) << c.zone;
  return QuickAddParser(now, zone).parse(QString::fromUtf8(c.text), dismissed);
}

void expectReading(const Case& c, const QuickAdd& got) {
  // Names the row in each failure, since all rows share the checks below.
  SCOPED_TRACE(std::string(c.text) + " at " + c.now + " " + c.zone);
  EXPECT_EQ(got.title.toStdString(), c.title);
  // A missing date becomes an empty string, which equals the default in Case, so a date found
  // where none is expected fails as well. The time is treated alike.
  EXPECT_EQ(got.due ? got.due->toString(Qt::ISODate).toStdString() : "", c.due);
  EXPECT_EQ(got.dueTime.value_or(QString()).toStdString(), c.time);
  EXPECT_EQ(got.priority, c.priority);
}

TEST(QuickAddParser, ReadsDatesTimesAndPrioritiesInBothLanguages) {
  // A bare weekday is the next one after today, so Friday is the 13th, while next Friday belongs
  // to the following week and is the 20th. Next week alone means its Monday, the 16th. At 14:30,
  // 9am has passed and moves to the 13th, while 16:00 is still ahead and stays on the 12th. The
  // words "в 10" are a time beside "завтра" but stay text in "в 10 раз".
  const Case cases[] = {
      {kThursday, kBerlin, "Call Bob tomorrow 10:00", "Call Bob", "2026-03-13", "10:00"},
      {kThursday, kBerlin, "Report next Friday", "Report", "2026-03-20"},
      {kThursday, kBerlin, "Report Friday", "Report", "2026-03-13"},
      {kThursday, kBerlin, "Report on Thursday", "Report", "2026-03-19"}, // today's weekday: a week on
      {kThursday, kBerlin, "Pay rent in 3 days", "Pay rent", "2026-03-15"},
      {kThursday, kBerlin, "Pay rent in two weeks", "Pay rent", "2026-03-26"},
      {kThursday, kBerlin, "Plan next week", "Plan", "2026-03-16"},
      {kThursday, kBerlin, "Позвонить маме завтра в 10", "Позвонить маме", "2026-03-13", "10:00"},
      {kThursday, kBerlin, "Сдать отчёт в пятницу", "Сдать отчёт", "2026-03-13"},
      {kThursday, kBerlin, "Сдать отчёт в следующую пятницу", "Сдать отчёт", "2026-03-20"},
      {kThursday, kBerlin, "Сдать отчёт во вторник", "Сдать отчёт", "2026-03-17"},
      {kThursday, kBerlin, "Купить билеты через 3 дня", "Купить билеты", "2026-03-15"},
      {kThursday, kBerlin, "Купить билеты через неделю", "Купить билеты", "2026-03-19"},
      {kThursday, kBerlin, "Купить билеты через пару дней", "Купить билеты", "2026-03-14"},
      {kThursday, kBerlin, "Отпуск послезавтра", "Отпуск", "2026-03-14"},
      {kThursday, kBerlin, "Планёрка на следующей неделе", "Планёрка", "2026-03-16"},
      {kThursday, kBerlin, "Fix the bug !high", "Fix the bug", "", "", TaskPriority::high},
      {kThursday, kBerlin, "!важно Оплатить счёт", "Оплатить счёт", "", "", TaskPriority::high},
      {kThursday, kBerlin, "Отчёт !срочно", "Отчёт", "", "", TaskPriority::high},
      {kThursday, kBerlin, "Отчёт !обычный", "Отчёт", "", "", TaskPriority::normal},
      {kThursday, kBerlin, "Report !normal", "Report", "", "", TaskPriority::normal},
      {kThursday, kBerlin, "Tomorrow: dentist !HIGH", "dentist", "2026-03-13", "", TaskPriority::high},
      {kThursday, kBerlin, "Call mom tomorrow, buy milk", "Call mom, buy milk", "2026-03-13"},
      {kThursday, kBerlin, "Pay !high !normal", "Pay !normal", "", "", TaskPriority::high}, // the first one counts
      // A time alone: today while it is ahead, else tomorrow.
      {kThursday, kBerlin, "Standup 16:00", "Standup", "2026-03-12", "16:00"},
      {kThursday, kBerlin, "Standup at 9am", "Standup", "2026-03-13", "09:00"},
      {kThursday, kBerlin, "Dinner at 7 pm", "Dinner", "2026-03-12", "19:00"},
      {kThursday, kBerlin, "Call at 12am", "Call", "2026-03-13", "00:00"},
      {kThursday, kBerlin, "Встреча в 7 вечера", "Встреча", "2026-03-12", "19:00"},
      {kThursday, kBerlin, "Встреча в 16 часов", "Встреча", "2026-03-12", "16:00"},
      {kThursday, kBerlin, "Встреча в пятницу в 7:30 утра", "Встреча", "2026-03-13", "07:30"},
      {kThursday, kBerlin, "Lunch tomorrow at noon", "Lunch", "2026-03-13", "12:00"},
      {kThursday, kBerlin, "Ping in 2 hours", "Ping", "2026-03-12", "16:30"},
      {kThursday, kBerlin, "Чай через полчаса", "Чай", "2026-03-12", "15:00"},
      {kThursday, kBerlin, "Ping in 10 hours", "Ping", "2026-03-13", "00:30"},
      // Calendar dates: without a year, the first such day from today on.
      {kThursday, kBerlin, "Налог 5 марта", "Налог", "2027-03-05"},
      {kThursday, kBerlin, "Налог 20 марта", "Налог", "2026-03-20"},
      {kThursday, kBerlin, "Tax March 20th", "Tax", "2026-03-20"},
      {kThursday, kBerlin, "Tax 1st of April", "Tax", "2026-04-01"},
      {kThursday, kBerlin, "Налог до 20.03", "Налог", "2026-03-20"},
      {kThursday, kBerlin, "Налог 5.03.2027", "Налог", "2027-03-05"},
      {kThursday, kBerlin, "Tax 2026-04-01", "Tax", "2026-04-01"},
      {kThursday, kBerlin, "Tax on 3 May 2028", "Tax", "2028-05-03"},
      // Text that is no date stays in the title.
      {kThursday, kBerlin, "Прочитать 5 глав", "Прочитать 5 глав"},
      {kThursday, kBerlin, "Обновить в 10 раз", "Обновить в 10 раз"},
      {kThursday, kBerlin, "Release 1.2", "Release 1.2"},
      {kThursday, kBerlin, "Meeting 25:00", "Meeting 25:00"},
      {kThursday, kBerlin, "Buy 3 days supply", "Buy 3 days supply"},
      {kThursday, kBerlin, "Send in 3 copies", "Send in 3 copies"},
      {kThursday, kBerlin, "Сдать 31 апреля", "Сдать 31 апреля"},
      {kThursday, kBerlin, "Tomorrowland tickets", "Tomorrowland tickets"},
      {kThursday, kBerlin, "Room 7", "Room 7"},
      // Nothing would be left for a title: all of it is the title.
      {kThursday, kBerlin, "  tomorrow  ", "tomorrow"},
      {kThursday, kBerlin, "!high", "!high"},
  };
  for (const Case& c : cases)
    expectReading(c, parse(c));
}

TEST(QuickAddParser, CountsCalendarDaysAcrossMonthEndsAndLeapDays) {
  // A month or year step that lands on a missing day falls back to the last day of that month: 31
  // January plus one month is 28 February in 2026 and 29 February in 2024. A date typed without a
  // year moves on to a year that has it, so 29 February asked for on 1 March 2025 gives 2028. With
  // the year written out, Feb 29 2025 is no date and the whole text stays the title.
  const Case cases[] = {
      {"2026-01-31T10:00:00+01:00", kBerlin, "Pay tomorrow", "Pay", "2026-02-01"},
      {"2026-01-31T10:00:00+01:00", kBerlin, "Pay in 1 month", "Pay", "2026-02-28"},
      {"2024-01-31T10:00:00+01:00", kBerlin, "Pay через месяц", "Pay", "2024-02-29"},
      {"2024-02-28T10:00:00+01:00", kBerlin, "Pay tomorrow", "Pay", "2024-02-29"},
      {"2024-02-28T10:00:00+01:00", kBerlin, "Pay in 2 days", "Pay", "2024-03-01"},
      {"2025-02-28T10:00:00+01:00", kBerlin, "Pay tomorrow", "Pay", "2025-03-01"},
      {"2024-02-29T10:00:00+01:00", kBerlin, "Pay in 1 year", "Pay", "2025-02-28"},
      {"2026-04-30T10:00:00+02:00", kBerlin, "Pay через 1 день", "Pay", "2026-05-01"},
      {"2026-12-31T23:00:00+01:00", kBerlin, "Pay tomorrow", "Pay", "2027-01-01"},
      {"2026-12-31T23:00:00+01:00", kBerlin, "Pay next Friday", "Pay", "2027-01-08"},
      {"2026-12-31T23:00:00+01:00", kBerlin, "Pay in 2 hours", "Pay", "2027-01-01", "01:00"},
      {"2025-03-01T10:00:00+01:00", kBerlin, "Праздник 29 февраля", "Праздник", "2028-02-29"},
      {"2025-03-01T10:00:00+01:00", kBerlin, "Party Feb 29 2025", "Party Feb 29 2025"},
      {"2024-02-29T10:00:00+01:00", kBerlin, "Party Feb 29", "Party", "2024-02-29"},
  };
  for (const Case& c : cases)
    expectReading(c, parse(c));
}

TEST(QuickAddParser, HoursCountRealTimeAcrossClockChangesAndDaysFollowTheZone) {
  // Hours are added to the instant, days to the local date. In the first October row 01:30 at
  // +02:00 is 23:30 UTC, three hours later it is 02:30 UTC, and at +01:00 that reads 03:30. A
  // typed time is kept as written, even 02:30 on 29 March, which Berlin's clocks skip. In the zone
  // rows 23:30 UTC is 02:30 on the 13th in Moscow and 19:30 on the 12th in New York, so 20:00 is
  // still ahead in both, on different dates.
  const Case cases[] = {
      // Berlin springs forward at 02:00 on 29 March 2026: two hours after 01:30 is 04:30.
      {"2026-03-29T01:30:00+01:00", kBerlin, "Ping in 2 hours", "Ping", "2026-03-29", "04:30"},
      {"2026-03-29T01:30:00+01:00", kBerlin, "Ping через 1 час", "Ping", "2026-03-29", "03:30"},
      // The 23-hour day: 24 hours after 23:30 is half past midnight two dates on, one calendar day is one date.
      {"2026-03-28T23:30:00+01:00", kBerlin, "Ping in 24 hours", "Ping", "2026-03-30", "00:30"},
      {"2026-03-28T23:30:00+01:00", kBerlin, "Ping in 1 day", "Ping", "2026-03-29"},
      {"2026-03-28T23:30:00+01:00", kBerlin, "Ping tomorrow 02:30", "Ping", "2026-03-29", "02:30"},
      // Berlin falls back at 03:00 on 25 October 2026: three hours after 01:30 is 03:30, not 04:30.
      {"2026-10-25T01:30:00+02:00", kBerlin, "Ping in 3 hours", "Ping", "2026-10-25", "03:30"},
      {"2026-10-24T23:30:00+02:00", kBerlin, "Ping in 24 hours", "Ping", "2026-10-25", "22:30"},
      // One instant, two zones: Moscow is already on Friday, New York still on Thursday evening.
      {"2026-03-12T23:30:00Z", "Europe/Moscow", "Ping tomorrow", "Ping", "2026-03-14"},
      {"2026-03-12T23:30:00Z", "America/New_York", "Ping tomorrow", "Ping", "2026-03-13"},
      {"2026-03-12T23:30:00Z", "America/New_York", "Ping 20:00", "Ping", "2026-03-12", "20:00"},
      {"2026-03-12T23:30:00Z", "Europe/Moscow", "Ping 20:00", "Ping", "2026-03-13", "20:00"},
  };
  for (const Case& c : cases)
    expectReading(c, parse(c));
}

TEST(QuickAddParser, MarksThePhrasesAndLeavesDismissedOnesInTheTitle) {
  // The title is empty because this row only supplies input; the expected readings are spelled out
  // further down.
  const Case typed{kThursday, kBerlin, "Позвонить завтра в 10 !важно", ""};
  const QuickAdd first = parse(typed);
  ASSERT_EQ(first.phrases.size(), 3);
  // start and length count QString characters, not UTF-8 bytes, so the spans are cut from the
  // converted text.
  const QString text = QString::fromUtf8(typed.text);
  QStringList spans;
  for (const QuickAddPhrase& p : first.phrases)
    spans << text.mid(p.start, p.length);
  EXPECT_EQ(spans, (QStringList{"завтра", "в 10", "!важно"}));
  // The date and the time are separate phrases but share one set of keys, so dismissing that set
  // takes both back at once.
  EXPECT_EQ(first.dueKeys(), (QSet<QString>{"завтра", "в 10"}));
  EXPECT_EQ(first.priorityKeys(), (QSet<QString>{"!важно"}));

  // Taking the due chip back: those words are title again, the priority still counts.
  expectReading({kThursday, kBerlin, typed.text, "Позвонить завтра в 10", "", "", TaskPriority::high},
                parse(typed, first.dueKeys()));
  // The other way round, only the priority word returns to the title, while the date and time
  // still count.
  expectReading({kThursday, kBerlin, typed.text, "Позвонить !важно", "2026-03-13", "10:00"},
                parse(typed, first.priorityKeys()));
  // A dismissed date leaves "в 10" without the date it needs.
  const QuickAdd noDate = parse(typed, {QStringLiteral("завтра")});
  // Without a date "в 10" is not read as a time, so it returns to the title although only "завтра"
  // was dismissed. The priority word is still taken out.
  EXPECT_FALSE(noDate.due.has_value());
  EXPECT_EQ(noDate.title, QStringLiteral("Позвонить завтра в 10"));
}

} // namespace
} // namespace velmo
