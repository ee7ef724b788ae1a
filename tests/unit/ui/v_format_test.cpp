/*
 * Checks how points in time are written in English and Russian: as an age, as a full date and as a
 * clock time. Most cases pass both the current time and the language, which makes them repeatable;
 * the last test uses the short overloads, which take the language from the application settings.
 * Input is built in local time by the at helper, and the expected texts are local too.
 */
#include "core/settings/app_settings.h"
#include "core/ui/v_format.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// This QDateTime constructor takes the date and time as local time.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

struct AgoCase {
  const char* name;
  QDateTime t;
  QDateTime now;
  const char* en;
  const char* ru;
};

class AgoTest : public ::testing::TestWithParam<AgoCase> {};

TEST_P(AgoTest, ReadsInBothLanguages) {
  const AgoCase& c = GetParam();
  EXPECT_EQ(VFormat::ago(c.t, c.now, true), QString::fromUtf8(c.en));
  EXPECT_EQ(VFormat::ago(c.t, c.now, false), QString::fromUtf8(c.ru));
}

// Mid-afternoon, so that an hour earlier still falls on the same day.
const QDateTime kNow = at(2026, 3, 10, 14, 0);

// Under 60 seconds, and for any future time here, the text is "now". Then whole minutes are
// rounded down: 59 min 59 s gives 59. From one hour on, the calendar day decides: the same day
// shows the clock time, and 23:29 seen at 00:30 is "yesterday" after only 61 minutes. March 8 at
// 23:00 is 39 hours back but counts as 2 days. Day counts end at 59; 60 days back gives a date,
// with the year only if it differs from the current one.
INSTANTIATE_TEST_SUITE_P(
    Ages, AgoTest,
    ::testing::Values(AgoCase{"seconds59", kNow.addSecs(-59), kNow, "now", "сейчас"},
                      AgoCase{"future", kNow.addSecs(3600), kNow, "now", "сейчас"},
                      AgoCase{"farFuture", kNow.addDays(400), kNow, "now", "сейчас"},
                      AgoCase{"oneMinute", kNow.addSecs(-60), kNow, "1 min ago", "1 мин назад"},
                      AgoCase{"fiftyNine", kNow.addSecs(-59 * 60 - 59), kNow, "59 min ago", "59 мин назад"},
                      AgoCase{"sixtySameDay", kNow.addSecs(-3600), kNow, "13:00", "13:00"},
                      AgoCase{"earlyMorning", at(2026, 3, 10, 0, 5), kNow, "00:05", "00:05"},
                      AgoCase{"yesterdayAfterMidnight", at(2026, 3, 9, 23, 29), at(2026, 3, 10, 0, 30), "yesterday",
                              "вчера"},
                      AgoCase{"twoDays", at(2026, 3, 8, 23, 0), kNow, "2 days ago", "2 дн. назад"},
                      AgoCase{"fiftyNineDays", kNow.addDays(-59), kNow, "59 days ago", "59 дн. назад"},
                      AgoCase{"sixtyDays", kNow.addDays(-60), kNow, "Jan 9", "9 янв"},
                      AgoCase{"sixtyDaysLastYear", at(2026, 1, 20, 9, 0).addDays(-60), at(2026, 1, 20, 9, 0),
                              "Nov 21 2025", "21 ноя 2025"}),
    [](const ::testing::TestParamInfo<AgoCase>& info) { return std::string(info.param.name); });

struct FullDateCase {
  const char* name;
  QDateTime t;
  const char* en;
  const char* ru;
};

class FullDateTest : public ::testing::TestWithParam<FullDateCase> {};

TEST_P(FullDateTest, ReadsInBothLanguages) {
  const FullDateCase& c = GetParam();
  EXPECT_EQ(VFormat::fullDate(c.t, kNow, true), QString::fromUtf8(c.en));
  EXPECT_EQ(VFormat::fullDate(c.t, kNow, false), QString::fromUtf8(c.ru));
}

// The clock time follows in each case, and the year appears only when it is not that of kNow. May
// 1 lies after kNow and still gets the ordinary form for this year.
INSTANTIATE_TEST_SUITE_P(
    Dates, FullDateTest,
    ::testing::Values(FullDateCase{"today", at(2026, 3, 10, 9, 5), "Today, 09:05", "Сегодня, 09:05"},
                      FullDateCase{"yesterday", at(2026, 3, 9, 23, 59), "Yesterday, 23:59", "Вчера, 23:59"},
                      FullDateCase{"thisYear", at(2026, 3, 4, 18, 30), "Mar 4, 18:30", "4 мар, 18:30"},
                      FullDateCase{"otherYear", at(2024, 3, 4, 18, 30), "Mar 4 2024, 18:30", "4 мар 2024, 18:30"},
                      FullDateCase{"may", at(2026, 5, 1, 0, 0), "May 1, 00:00", "1 мая, 00:00"},
                      FullDateCase{"december", at(2025, 12, 31, 7, 7), "Dec 31 2025, 07:07", "31 дек 2025, 07:07"}),
    [](const ::testing::TestParamInfo<FullDateCase>& info) { return std::string(info.param.name); });

TEST(VFormatTime, PadsHourAndMinute) {
  EXPECT_EQ(VFormat::time(at(2026, 1, 1, 0, 0)), QStringLiteral("00:00"));
  EXPECT_EQ(VFormat::time(at(2026, 1, 1, 9, 5)), QStringLiteral("09:05"));
  // Seconds are cut off, not rounded, so the last second of the day does not turn into 00:00.
  EXPECT_EQ(VFormat::time(at(2026, 1, 1, 23, 59, 59)), QStringLiteral("23:59"));
}

TEST(VFormatTime, ShowsUtcInstantsInLocalTime) {
  const QDateTime local = at(2026, 6, 1, 8, 15);
  // toUTC keeps the instant and changes only its representation, so the expectation holds in
  // whatever time zone the test runs.
  EXPECT_EQ(VFormat::time(local.toUTC()), QStringLiteral("08:15"));
}

} // namespace
} // namespace velmo

namespace velmo {
namespace {

TEST(VFormatLanguage, FollowsTheLanguageSetting) {
  const QDateTime now = QDateTime::currentDateTime();
  // The setting belongs to the whole process and is left at "ru" at the end, which the tests above
  // do not notice because they pass the language themselves.
  AppSettings::instance().setLocale(QStringLiteral("en"));
  EXPECT_EQ(VFormat::ago(now), QStringLiteral("now"));
  EXPECT_TRUE(VFormat::fullDate(now).startsWith(QStringLiteral("Today, ")));
  // The same instant is formatted again, which shows that the language is looked up on each call
  // and not kept from the first.
  AppSettings::instance().setLocale(QStringLiteral("ru"));
  EXPECT_EQ(VFormat::ago(now), QString::fromUtf8("сейчас"));
  EXPECT_TRUE(VFormat::fullDate(now).startsWith(QString::fromUtf8("Сегодня, ")));
}

} // namespace
} // namespace velmo
