/*
 * Checks which tasks get a notification, what it says, and how the ids of scheduled notifications
 * are kept in a JSON file from one step to the next. The fixture builds the tested object over a
 * recording service, and its clock, switch and language are callbacks that read fixture fields, so
 * changing a field affects the next step. After init, a reschedule cancels the ids found in the
 * file, schedules the tasks whose moment lies ahead, applies, and leaves the new ids in the file.
 * Without a successful init, requests do nothing. Steps asked for in quick succession run one
 * after another.
 */
#include "core/store/model.h"
#include "core/system/app_log.h"
#include "core/system/reminders.h"
#include "platform/notifications/recording_notification_service.h"
#include "support/await_task.h"
#include "unit/system/test_data_dir.h"

#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>

namespace velmo {
namespace {

using Kind = RecordingNotificationService::Kind;

// A fixed day, so the results do not depend on when the tests run.
const QDate kToday(2026, 3, 14);

// UTC matches the default zone of makeReminders, so a due time of 18:30 and at(day, 18, 30) mean
// the same moment.
QDateTime at(QDate date, int hour, int minute) {
  return QDateTime(date, QTime(hour, minute), QTimeZone::utc());
}

// A task made here is open and not trashed; a test that needs another state sets it afterwards.
Task makeTask(const QString& id, const QString& title, std::optional<QDate> due,
              std::optional<QString> dueTime = std::nullopt) {
  Task task;
  task.id = id;
  task.title = title;
  task.due = due;
  task.dueTime = std::move(dueTime);
  return task;
}

class RemindersTest : public ::testing::Test {
protected:
  // The path must be set before makeReminders copies it into the options. init is left to the
  // tests, because one of them checks what happens without it.
  void SetUp() override {
    test::ensureQtApp();
    ASSERT_TRUE(dir.isValid());
    idsFile = dir.filePath(QStringLiteral("reminders.json"));
    reminders = makeReminders(false);
  }

  // The new object owns the recording service; fake is a borrowed pointer, taken before the move.
  // A second call points fake at the new service, so calls recorded by the old one can no longer
  // be read through it.
  std::unique_ptr<Reminders> makeReminders(bool disabled, QByteArray zoneId = "UTC") {
    auto service = std::make_unique<RecordingNotificationService>();
    fake = service.get();
    Reminders::Options options;
    options.service = std::move(service);
    options.idsFile = idsFile;
    // This callback and the next two capture the fixture rather than a value, so a change made
    // after construction is seen.
    options.now = [this] { return now; };
    options.remindersOn = [this] { return remindersOn; };
    options.english = [this] { return english; };
    // The zone is captured by value because the parameter is gone once this function returns.
    options.localZoneId = [zoneId] { return zoneId; };
    options.disabled = disabled;
    return std::make_unique<Reminders>(std::move(options));
  }

  void init() { test::awaitTask(reminders->init()); }
  // Waits until the step has finished, so a test can look at the calls and the file right after
  // it.
  void reschedule(const QList<Task>& tasks) { test::awaitTask(reminders->reschedule(tasks)); }

  // The marker tells an absent file from one that holds an empty list.
  QByteArray idsText() const {
    QFile file(idsFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // A failed ASSERT here leaves this helper but not the test that called it. The file is closed,
  // and its text written out, when the function returns.
  void writeIds(const QByteArray& text) const {
    QFile file(idsFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  QTemporaryDir dir;
  QString idsFile;
  // Eight in the morning lies before the nine o'clock default and before the due times of 10:00
  // and 11:00 used below.
  QDateTime now = at(kToday, 8, 0);
  bool remindersOn = true;
  bool english = true;
  RecordingNotificationService* fake = nullptr;
  // Declared last and so destroyed first, while the fields its callbacks read still exist.
  std::unique_ptr<Reminders> reminders;
};

// The moment is the due date at the due time, or at 9:00 when the task has no time. A moment equal
// to now already counts as missed: at 18:30 a task due at 18:30 gets nothing, while at 18:00 it
// does.
TEST_F(RemindersTest, SchedulesOnlyOpenTasksWhoseMomentLiesAhead) {
  struct Case {
    const char* name;
    QDateTime now;
    std::optional<QDate> due;
    std::optional<QString> time;
    bool done;
    bool trashed;
    std::optional<QDateTime> moment; // none: no notification
    QString body;
  };
  const QString t1830 = QStringLiteral("18:30");
  const Case cases[] = {
      {"evening time, before", at(kToday, 18, 0), kToday, t1830, false, false, at(kToday, 18, 30), "Due: 18:30"},
      {"evening time, at it", at(kToday, 18, 30), kToday, t1830, false, false, std::nullopt, ""},
      {"evening time, after", at(kToday, 18, 31), kToday, t1830, false, false, std::nullopt, ""},
      {"no time, before nine", at(kToday, 8, 59), kToday, std::nullopt, false, false, at(kToday, 9, 0), "Due today"},
      {"no time, at nine", at(kToday, 9, 0), kToday, std::nullopt, false, false, std::nullopt, ""},
      {"tomorrow, late evening", at(kToday, 23, 0), kToday.addDays(1), std::nullopt, false, false,
       at(kToday.addDays(1), 9, 0), "Due today"},
      {"yesterday", at(kToday, 8, 0), kToday.addDays(-1), t1830, false, false, std::nullopt, ""},
      {"no due date", at(kToday, 8, 0), std::nullopt, t1830, false, false, std::nullopt, ""},
      {"done", at(kToday, 8, 0), kToday, t1830, true, false, std::nullopt, ""},
      {"trashed", at(kToday, 8, 0), kToday, t1830, false, true, std::nullopt, ""},
  };
  init();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied so that an entry from the case before cannot satisfy this one; the ids file does
    // carry over.
    fake->scheduled.clear();
    now = c.now;
    Task task = makeTask(QStringLiteral("task-1"), QStringLiteral("Call Anna"), c.due, c.time);
    task.done = c.done;
    if (c.trashed) task.trashedAt = Timestamp::now();
    reschedule({task});
    if (!c.moment) {
      EXPECT_TRUE(fake->scheduled.isEmpty());
      // With nothing to schedule, the file is written as an empty list and not removed.
      EXPECT_EQ(idsText(), "[]");
      continue;
    }
    const int id = Reminders::notificationId(task.id);
    // A fatal check, because the [] operator below would insert an empty request for an unknown
    // id.
    ASSERT_TRUE(fake->scheduled.contains(id));
    const NotificationRequest& request = fake->scheduled[id];
    EXPECT_EQ(request.moment, *c.moment);
    EXPECT_EQ(request.title, QStringLiteral("Call Anna"));
    EXPECT_EQ(request.body, c.body);
    EXPECT_EQ(idsText(), "[" + QByteArray::number(id) + "]");
  }
}

TEST_F(RemindersTest, TextsFollowTheLanguageAndStandInForAnEmptyTitle) {
  struct Case {
    bool english;
    QString title;
    std::optional<QString> time;
    QString wantTitle;
    QString wantBody;
  };
  const Case cases[] = {
      {true, "", std::nullopt, "Task", "Due today"},
      {false, "", std::nullopt, "Задача", "Срок сегодня"},
      {false, "Купить хлеб", QStringLiteral("07:05"), "Купить хлеб", "Срок: 07:05"},
      {true, "  ", QStringLiteral("18:30"), "  ", "Due: 18:30"},
      // Control characters make the platform refuse the whole notification; they are dropped instead.
      {true, QStringLiteral("Call") + QChar(0) + QStringLiteral(" Anna\a\n\t\x1b[31m") + QChar(0x85) + u'!',
       QStringLiteral("18:30"), "Call Anna[31m!", "Due: 18:30"},
      {true, QString(300, u'x'), std::nullopt, QString(256, u'x'), "Due today"},
      // Cut at 256 characters, not in the middle of one.
      {true, QString(255, u'x') + QString::fromUtf8("😀😀"), std::nullopt, QString(255, u'x') + QString::fromUtf8("😀"),
       "Due today"},
      {true, QString(300, u'\u0001'), std::nullopt, "Task", "Due today"},
  };
  for (const Case& c : cases) {
    const Task task = makeTask(QStringLiteral("x"), c.title, kToday, c.time);
    EXPECT_EQ(Reminders::titleText(task, c.english), c.wantTitle);
    EXPECT_EQ(Reminders::bodyText(task, c.english), c.wantBody);
  }
  // The language is read when the step runs.
  init();
  english = false;
  reschedule({makeTask(QStringLiteral("x"), QString(), kToday)});
  // Fatal, since begin() must not be dereferenced on an empty container.
  ASSERT_EQ(fake->scheduled.size(), 1);
  EXPECT_EQ(fake->scheduled.begin()->title, QStringLiteral("Задача"));
}

// The hash starts from the FNV offset basis 0x811C9DC5, then mixes in each UTF-16 unit by XOR and
// multiplies by the FNV prime. Clearing the top bit keeps the result in the non-negative int
// range, so an empty id gives 0x011C9DC5. Ids already saved in a file depend on these values, so a
// changed hash would no longer match them.
TEST_F(RemindersTest, NotificationIdIsMaskedFnv1aOverUtf16Units) {
  const std::pair<QString, int> cases[] = {
      {QString(), 0x011C9DC5},
      {QStringLiteral("a"), 1678518572}, // 0xE40C292C with the top bit cleared
      {QStringLiteral("я"), 1241887806}, // one unit above 0xFF: the whole unit is mixed in
      {QStringLiteral("3f2b8c1e-9d4a-4c6b-8e2f-1a2b3c4d5e6f"), 1205943955},
      {QString::fromUtf8("😀"), 1261552824}, // two surrogate units
  };
  for (const auto& [id, expected] : cases) {
    EXPECT_EQ(Reminders::notificationId(id), expected) << id.toStdString();
  }
  // Random ids check the range; a negative one would also make loadIds reject the whole file.
  for (int i = 0; i < 200; ++i) {
    const int id = Reminders::notificationId(newId());
    EXPECT_GE(id, 0);
  }
}

TEST_F(RemindersTest, EachRescheduleCancelsWhatTheLastOneScheduled) {
  init();
  const Task first = makeTask(QStringLiteral("first"), QStringLiteral("A"), kToday, QStringLiteral("10:00"));
  const Task second = makeTask(QStringLiteral("second"), QStringLiteral("B"), kToday, QStringLiteral("11:00"));
  reschedule({first, second});
  const int idA = Reminders::notificationId(first.id);
  const int idB = Reminders::notificationId(second.id);
  EXPECT_EQ(Reminders::loadIds(idsFile), (QSet<int>{idA, idB}));

  fake->clearCalls();
  reschedule({second});
  std::vector<Kind> kinds;
  for (const auto& call : fake->calls)
    kinds.push_back(call.kind);
  // The step does not work out a difference: the second task is cancelled as well and then
  // scheduled afresh, with one apply at the end.
  EXPECT_EQ(kinds, (std::vector<Kind>{Kind::cancel, Kind::cancel, Kind::schedule, Kind::apply}));
  // Cancels come in ascending order of id. The test uses min and max because the order of the two
  // hashes says nothing about the order of the tasks.
  EXPECT_EQ(fake->idsOf(Kind::cancel), (std::vector<int>{std::min(idA, idB), std::max(idA, idB)}));
  EXPECT_EQ(Reminders::loadIds(idsFile), (QSet<int>{idB}));
  EXPECT_EQ(fake->scheduled.keys(), (QList<int>{idB}));
}

TEST_F(RemindersTest, SwitchingRemindersOffAndOnAgain) {
  init();
  const Task task = makeTask(QStringLiteral("t"), QStringLiteral("A"), kToday, QStringLiteral("10:00"));
  reschedule({task});
  ASSERT_EQ(fake->scheduled.size(), 1);

  // Off: the settings screen cancels everything; a reschedule meanwhile schedules nothing.
  remindersOn = false;
  fake->clearCalls();
  test::awaitTask(reminders->cancelAll());
  // cancelAll first cancels the ids from the file and then asks the service to drop everything,
  // which also reaches notifications the file does not know.
  EXPECT_EQ(fake->idsOf(Kind::cancel), std::vector<int>{Reminders::notificationId(task.id)});
  EXPECT_EQ(fake->idsOf(Kind::cancelAll).size(), 1u);
  EXPECT_EQ(idsText(), "[]");
  reschedule({task});
  EXPECT_TRUE(fake->scheduled.isEmpty());
  EXPECT_TRUE(fake->idsOf(Kind::schedule).empty());
  EXPECT_EQ(idsText(), "[]");

  // Turning the switch back on schedules nothing by itself; the reminder returns with the next
  // reschedule.
  remindersOn = true;
  reschedule({task});
  EXPECT_EQ(fake->scheduled.size(), 1);
}

TEST_F(RemindersTest, AFailedRequestIsMadeOnceMore) {
  test::dataDir();
  // An old log is removed so that the count below covers this test alone.
  QFile::remove(AppLog::file());
  init();
  const Task flaky = makeTask(QStringLiteral("flaky"), QStringLiteral("A"), kToday, QStringLiteral("10:00"));
  const Task broken =
      makeTask(QStringLiteral("broken"), QStringLiteral("Secret plan"), kToday, QStringLiteral("10:00"));
  const Task fine = makeTask(QStringLiteral("fine"), QStringLiteral("C"), kToday, QStringLiteral("10:00"));
  const int flakyId = Reminders::notificationId(flaky.id);
  const int brokenId = Reminders::notificationId(broken.id);
  const int fineId = Reminders::notificationId(fine.id);
  // The number is how many requests for that id will fail. With 1 the second attempt succeeds;
  // with 2 both attempts fail and the task goes without a reminder.
  fake->failures = {{flakyId, 1}, {brokenId, 2}};
  reschedule({flaky, broken, fine});
  // The repeat comes at once, before the next task, and a task that fails twice does not stop the
  // ones after it.
  EXPECT_EQ(fake->idsOf(Kind::schedule), (std::vector<int>{flakyId, flakyId, brokenId, brokenId, fineId}));
  // The broken id stays out of the file, since there is no notification to cancel later.
  EXPECT_EQ(Reminders::loadIds(idsFile), (QSet<int>{flakyId, fineId}));
  // A task left without its reminder is recorded once, without its title.
  QFile log(AppLog::file());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray entries = log.readAll();
  EXPECT_EQ(entries.count("[reminders]"), 1) << entries.toStdString();
  EXPECT_TRUE(entries.contains(QByteArray::number(brokenId))) << entries.toStdString();
  EXPECT_FALSE(entries.contains("Secret plan")) << entries.toStdString();
}

// One bad element spoils the whole list: [5,"7"] yields nothing, not 5. 2147483648 is one more
// than an int can hold and is refused in the same way.
TEST_F(RemindersTest, ADamagedIdsFileCountsAsEmpty) {
  const std::pair<QByteArray, QSet<int>> cases[] = {
      {"[5,7]", {5, 7}},      {"[]", {}},        {"", {}},        {"not json", {}},
      {"{\"ids\":[5]}", {}},  {"[5,\"7\"]", {}}, {"[5,1.5]", {}}, {"[5,-1]", {}},
      {"[5,2147483648]", {}}, {"[5,null]", {}},  {"[5,[7]]", {}},
  };
  init();
  for (const auto& [text, ids] : cases) {
    SCOPED_TRACE(text.toStdString());
    writeIds(text);
    EXPECT_EQ(Reminders::loadIds(idsFile), ids);
    fake->clearCalls();
    // An empty task list makes the step do nothing but cancel. As init ran before the loop, the
    // cancelled ids show that the file is read again at each step. Afterwards even a damaged file
    // holds a clean empty list.
    reschedule({});
    const std::vector<int> cancelled = fake->idsOf(Kind::cancel);
    EXPECT_EQ(QSet<int>(cancelled.begin(), cancelled.end()), ids);
    EXPECT_EQ(idsText(), "[]");
  }
  QFile::remove(idsFile);
  EXPECT_TRUE(Reminders::loadIds(idsFile).isEmpty());
}

TEST_F(RemindersTest, NothingHappensBeforeInitOrWhenDisabled) {
  // Not initialised: no request reaches the service and the ids file stays as it is.
  writeIds("[5]");
  reschedule({makeTask(QStringLiteral("t"), QStringLiteral("A"), kToday, QStringLiteral("10:00"))});
  test::awaitTask(reminders->cancelAll());
  EXPECT_TRUE(fake->calls.empty());
  EXPECT_EQ(idsText(), "[5]");

  // A service that refuses to initialise leaves the object inactive.
  fake->failInitialize = true;
  init();
  EXPECT_FALSE(reminders->isReady());

  // A disabled object does not even ask its service to initialise, so the new recorder stays empty
  // after all three calls.
  reminders = makeReminders(true);
  init();
  reschedule({makeTask(QStringLiteral("t"), QStringLiteral("A"), kToday, QStringLiteral("10:00"))});
  test::awaitTask(reminders->cancelAll());
  EXPECT_TRUE(fake->calls.empty());
  EXPECT_FALSE(reminders->isReady());
  // Still the text written at the start: none of the inactive objects touched the file, so its ids
  // remain for a later run to cancel.
  EXPECT_EQ(idsText(), "[5]");
}

// Three steps are requested without waiting in between. The task appended after the first request
// must not show up in that step, which works on the list as it was when asked.
TEST_F(RemindersTest, StepsRunInRequestOrderOnACopyOfTheList) {
  init();
  QList<Task> tasks{makeTask(QStringLiteral("a"), QStringLiteral("A"), kToday, QStringLiteral("10:00"))};
  QCoro::Task<> first = reminders->reschedule(tasks);
  tasks.append(makeTask(QStringLiteral("b"), QStringLiteral("B"), kToday, QStringLiteral("10:00")));
  QCoro::Task<> second = reminders->cancelAll();
  QCoro::Task<> third = reminders->reschedule(tasks);
  // Waiting for the last step is enough, because it cannot run before the other two are done.
  test::awaitTask(std::move(third));
  std::vector<Kind> kinds;
  for (const auto& call : fake->calls)
    kinds.push_back(call.kind);
  // The second step cancels the id that the first one saved. The third has no cancel, because the
  // second left the file empty.
  const std::vector<Kind> expected{
      Kind::initialize, Kind::schedule,  Kind::apply, // first: only task a
      Kind::cancel,     Kind::cancelAll, Kind::apply, // second
      Kind::schedule,   Kind::schedule,  Kind::apply, // third: a and b
  };
  EXPECT_EQ(kinds, expected);
  test::awaitTask(std::move(first));
  test::awaitTask(std::move(second));
}

// Puts the process in another time zone for as long as it lives.
class ProcessZone {
public:
  // The old value is read in the initialisers, before qputenv replaces it. A separate flag is
  // needed because qgetenv returns an empty array both for an unset and for an empty variable.
  // tzset makes the C library take up the change.
  explicit ProcessZone(const QByteArray& zone) : old_(qgetenv("TZ")), wasSet_(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  // A variable that was unset is removed again and not left empty, since an empty TZ has a meaning
  // of its own.
  ~ProcessZone() {
    wasSet_ ? qputenv("TZ", old_) : qunsetenv("TZ");
    tzset();
  }
  // A copy would restore the old zone as soon as one of the two ended, while the other still
  // relied on the new one.
  ProcessZone(const ProcessZone&) = delete;
  ProcessZone& operator=(const ProcessZone&) = delete;

private:
  QByteArray old_;
  bool wasSet_;
};

// In June, 18:30 in Berlin is 16:30 UTC, while the UTC fallback keeps 18:30. Taking the process
// zone by mistake would give 09:30 UTC, as Tokyo is nine hours ahead.
TEST_F(RemindersTest, MomentsAreTakenInTheLocalZone) {
  // Not UTC, so that falling back to the process's own zone cannot pass for falling back to UTC.
  const ProcessZone tokyo("Asia/Tokyo");
  // Stops the test if the zone change had no effect, since the fallback cases would then prove
  // nothing.
  ASSERT_NE(QDateTime::currentDateTime().offsetFromUtc(), 0);
  struct Case {
    QByteArray zoneId;
    QDateTime expectedUtc;
  };
  const QDate summer(2026, 6, 1);
  // An unknown or missing zone falls back to UTC.
  const Case cases[] = {
      {"Europe/Berlin", QDateTime(summer, QTime(16, 30), QTimeZone::utc())},
      {"Nowhere/Unknown", QDateTime(summer, QTime(18, 30), QTimeZone::utc())},
      {"", QDateTime(summer, QTime(18, 30), QTimeZone::utc())},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoneId.toStdString());
    // The zone is fixed when the object is made, so each case builds a new one, which also brings
    // an empty recorder.
    reminders = makeReminders(false, c.zoneId);
    now = QDateTime(summer, QTime(6, 0), QTimeZone::utc());
    init();
    reschedule({makeTask(QStringLiteral("z"), QStringLiteral("Z"), summer, QStringLiteral("18:30"))});
    ASSERT_EQ(fake->scheduled.size(), 1);
    EXPECT_EQ(fake->scheduled.begin()->moment.toUTC(), c.expectedUtc);
  }
}

} // namespace
} // namespace velmo
