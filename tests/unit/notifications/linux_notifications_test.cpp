/*
 * Checks how reminders reach a Linux desktop, either as systemd user units written to disk or as
 * timers inside the running process. The systemd tests work in a temporary folder, where a small
 * script takes the place of systemctl and logs its arguments, so they compare file contents and
 * command lines. Requests are scheduled or cancelled first and then applied, and the log shows how
 * a batch ends in one reload. Another test makes the script fail, so that the desktop service has
 * to choose the in-process timers instead.
 */
#include "platform/notifications/desktop_notification_service.h"
#include "platform/notifications/in_process_notification_service.h"
#include "platform/notifications/systemd_notification_service.h"
#include "platform/notifications/systemd_units.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmo {
namespace {

using test::awaitTask;

// The body is fixed text whatever the moment is, so finding 18:30 in a unit shows that the text
// was passed through, not that a time was worked out.
NotificationRequest request(int id, const QString& title, const QDateTime& moment) {
  NotificationRequest r;
  r.id = id;
  r.title = title;
  r.body = QStringLiteral("Due: 18:30");
  r.moment = moment;
  return r;
}

// A file that cannot be opened reads as a visible marker, so a failed check prints why it found
// nothing.
QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

// A title passes two layers of quoting: gvariantString for the value parser of gdbus, then
// execWord for the Exec line of systemd. For example, it's becomes 'it\'s' in the first layer, and
// the second doubles that backslash and adds double quotes around the whole.
TEST(SystemdUnits, QuotingKeepsEveryTitleOneVerbatimArgument) {
  const std::pair<QString, QString> gvariant[] = {
      {QStringLiteral("plain"), QStringLiteral("'plain'")},
      {QStringLiteral("it's"), QStringLiteral("'it\\'s'")},
      {QStringLiteral("back\\slash"), QStringLiteral("'back\\\\slash'")},
      {QStringLiteral("two\nlines"), QStringLiteral("'two\\u000alines'")},
      {QStringLiteral("Купить"), QStringLiteral("'Купить'")},
  };
  for (const auto& [text, expected] : gvariant) {
    EXPECT_EQ(systemd_units::gvariantString(text), expected) << text.toStdString();
  }
  // systemd expands % and $ in Exec lines, so both are doubled. The semicolon and the tilde stay
  // as they are, because no shell reads the line.
  const std::pair<QString, QString> words[] = {
      {QStringLiteral("plain"), QStringLiteral("\"plain\"")},
      {QStringLiteral("say \"hi\""), QStringLiteral("\"say \\\"hi\\\"\"")},
      {QStringLiteral("100% $HOME"), QStringLiteral("\"100%% $$HOME\"")},
      {QStringLiteral("a\\b; rm -rf ~"), QStringLiteral("\"a\\\\b; rm -rf ~\"")},
      {QStringLiteral("line\nbreak"), QStringLiteral("\"line\\nbreak\"")},
  };
  for (const auto& [text, expected] : words) {
    EXPECT_EQ(systemd_units::execWord(text), expected) << text.toStdString();
  }
}

// The result is -1 for a name that is not a reminder unit. The number must be in its plain form:
// 042 is refused although it would parse as 42, so an id has one spelling. 2147483647 is the
// largest int and still passes.
TEST(SystemdUnits, FileNamesMapToIds) {
  const std::pair<QString, int> cases[] = {
      {QStringLiteral("velmonotes-reminder-42.timer"), 42},
      {QStringLiteral("velmonotes-reminder-42.service"), 42},
      {QStringLiteral("velmonotes-reminder-2147483647.timer"), 2147483647},
      {QStringLiteral("velmonotes-reminder-42.socket"), -1},
      {QStringLiteral("velmonotes-reminder-x.timer"), -1},
      {QStringLiteral("velmonotes-reminder--1.timer"), -1},
      {QStringLiteral("velmonotes-reminder-042.timer"), -1},
      {QStringLiteral("other-42.timer"), -1},
  };
  for (const auto& [name, id] : cases) {
    EXPECT_EQ(systemd_units::idOfFileName(name), id) << name.toStdString();
  }
}

// A temporary user unit folder and a stand-in for systemctl that logs its arguments and exits with a given code.
class SystemdServiceTest : public ::testing::Test {
protected:
  // The two folders are named but not created, so the service has to make the unit folder itself.
  // The script comes last because the path of the log is written into it.
  void SetUp() override {
    test::ensureQtApp();
    ASSERT_TRUE(dir.isValid());
    unitDir = dir.filePath(QStringLiteral("units"));
    stampDir = dir.filePath(QStringLiteral("stamps"));
    logFile = dir.filePath(QStringLiteral("systemctl.log"));
    writeFakeSystemctl(0);
  }

  // Calling this again replaces the script at the same path, which changes the exit code for later
  // calls. The script logs before it exits, so a failing call leaves its line too.
  void writeFakeSystemctl(int exitCode) {
    const QString path = dir.filePath(QStringLiteral("systemctl"));
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // "$*" joins the arguments with spaces, so one call gives one line, and appending keeps the
    // calls in order.
    script.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\nexit %2\n").arg(logFile).arg(exitCode).toUtf8());
    // Closing writes out the buffered text before the service can run the script; the execute bit
    // below lets it start as a program.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // Services made here share the same folders, so a new one finds the files of the one before. The
  // gdbus path is fixed because the expected ExecStart line holds it word for word.
  std::unique_ptr<SystemdNotificationService> makeService() {
    SystemdNotificationService::Options options;
    options.unitDir = unitDir;
    options.stampDir = stampDir;
    options.systemctl = dir.filePath(QStringLiteral("systemctl"));
    options.gdbus = QStringLiteral("/usr/bin/gdbus");
    return std::make_unique<SystemdNotificationService>(options);
  }

  // Reading also deletes the log, so a check sees just the calls made since the last one. If there
  // were no calls, the result is the single line <missing>, not an empty list.
  QStringList takeLog() {
    const QStringList lines = readText(logFile).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QFile::remove(logFile);
    return lines;
  }

  QString unit(int id, const char* suffix) const {
    return unitDir + QStringLiteral("/velmonotes-reminder-") + QString::number(id) + QLatin1String(suffix);
  }
  // The link through which systemd starts an enabled timer together with timers.target.
  QString wants(int id) const {
    return unitDir + QStringLiteral("/timers.target.wants/velmonotes-reminder-") + QString::number(id) +
           QStringLiteral(".timer");
  }

  // systemd names the stamp of a persistent timer after the timer unit, with stamp- in front.
  QString stamp(int id) const {
    return stampDir + QStringLiteral("/stamp-velmonotes-reminder-") + QString::number(id) + QStringLiteral(".timer");
  }

  QTemporaryDir dir;
  QString unitDir;
  QString stampDir;
  QString logFile;
  // A day ahead, so a request with this moment cannot turn out to be past while a test runs.
  const QDateTime later = QDateTime::currentDateTimeUtc().addDays(1);
};

TEST_F(SystemdServiceTest, WritesAndStartsATimerAndServicePerReminderAndRemovesThemOnCancel) {
  auto service = makeService();
  ASSERT_TRUE(awaitTask(service->initialize({QStringLiteral("VelmoNotes"), {}, {}})));
  // Initialising asks the user manager for its environment as a probe; a failing exit code makes
  // the service unusable, as the fallback test shows.
  EXPECT_EQ(takeLog(), QStringList{QStringLiteral("--user show-environment")});

  // Berlin is on summer time in May, two hours ahead of UTC, so 18:30 here must appear as 16:30
  // UTC in the timer.
  const QDateTime moment(QDate(2030, 5, 6), QTime(18, 30), QTimeZone("Europe/Berlin"));
  awaitTask(service->schedule(request(7, QStringLiteral("Call \"Anna\" at 100%"), moment)));
  awaitTask(service->schedule(request(12, QStringLiteral("Second"), moment)));
  awaitTask(service->apply());
  // Two requests lead to one reload and one start naming both timers. The reload has to come
  // first, since the manager must read the new files before it can start them.
  EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("--user daemon-reload"),
                                    QStringLiteral("--user start velmonotes-reminder-7.timer "
                                                   "velmonotes-reminder-12.timer")}));

  for (const int id : {7, 12}) {
    const QString timer = readText(unit(id, ".timer"));
    EXPECT_TRUE(timer.contains(QStringLiteral("\nOnCalendar=2030-05-06 16:30:00 UTC\n"))) << timer.toStdString();
    EXPECT_TRUE(timer.contains(QStringLiteral("\nUnit=velmonotes-reminder-%1.service\n").arg(id)));
    // Fires after the next start when the moment passed while the computer was off.
    EXPECT_TRUE(timer.contains(QStringLiteral("\nPersistent=true\n")));
    EXPECT_TRUE(timer.contains(QStringLiteral("\nWantedBy=timers.target\n")));
    // The timer is enabled by this link alone; the log above has no enable call.
    EXPECT_EQ(QFileInfo(wants(id)).symLinkTarget(), unit(id, ".timer"));
  }
  const QString service7 = readText(unit(7, ".service"));
  // The title goes from Call "Anna" at 100% to a single-quoted value, and then into a
  // double-quoted word with \" and %%. The other words are the remaining arguments of Notify,
  // where 0 replaces no earlier notification and -1 leaves the display time to the notification
  // daemon.
  EXPECT_TRUE(service7.contains(
      QStringLiteral("ExecStart=\"/usr/bin/gdbus\" call --session --dest=org.freedesktop.Notifications "
                     "--object-path=/org/freedesktop/Notifications --method=org.freedesktop.Notifications.Notify "
                     "\"'VelmoNotes'\" \"uint32 0\" \"''\" \"'Call \\\"Anna\\\" at 100%%'\" \"'Due: 18:30'\" "
                     "\"@as []\" \"@a{sv} {}\" \"int32 -1\"\n")))
      << service7.toStdString();
  // Once the notification is shown, the service deletes every file of its reminder, so fired reminders do not
  // pile up; until then a failed call is repeated.
  EXPECT_TRUE(service7.contains(QStringLiteral("\nRestart=on-failure\n")));
  // With -f, rm does not fail over a file that is not there, such as a stamp not yet written.
  EXPECT_TRUE(service7.contains(QStringLiteral("\nExecStartPost=rm -f \"%1\" \"%2\" \"%3\" \"%4\"\n")
                                    .arg(wants(7), unit(7, ".timer"), unit(7, ".service"), stamp(7))))
      << service7.toStdString();

  // The manager's record of when the timer last fired goes with the units.
  ASSERT_TRUE(QDir().mkpath(stampDir));
  // No real manager runs here to write the stamp, so the test puts one in place.
  QFile stamp7(stamp(7));
  ASSERT_TRUE(stamp7.open(QIODevice::WriteOnly));
  stamp7.close();
  awaitTask(service->cancel(7));
  awaitTask(service->apply());
  // The timer is stopped before the reload, while the manager still has it loaded.
  EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("--user stop velmonotes-reminder-7.timer"),
                                    QStringLiteral("--user daemon-reload")}));
  EXPECT_FALSE(QFile::exists(unit(7, ".timer")));
  EXPECT_FALSE(QFile::exists(unit(7, ".service")));
  // exists() follows links and would also be false for a link whose target is gone, so the link
  // itself is tested.
  EXPECT_FALSE(QFileInfo(wants(7)).isSymLink());
  EXPECT_FALSE(QFile::exists(stamp(7)));
  EXPECT_TRUE(QFile::exists(unit(12, ".timer")));

  // A unit left by an earlier run goes too; files that are not ours stay.
  QFile stray(unit(99, ".service"));
  // The leftover has a service file but no timer, yet its id is found from the name and its timer
  // is stopped below along with 12.
  ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
  stray.close();
  QFile other(unitDir + QStringLiteral("/backup.timer"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();
  awaitTask(service->cancelAll());
  awaitTask(service->apply());
  EXPECT_EQ(takeLog(), (QStringList{QStringLiteral("--user stop velmonotes-reminder-12.timer "
                                                   "velmonotes-reminder-99.timer"),
                                    QStringLiteral("--user daemon-reload")}));
  // Listing files leaves out the subfolder with the links, which is why that one is checked
  // separately.
  EXPECT_EQ(QDir(unitDir).entryList(QDir::Files), QStringList{QStringLiteral("backup.timer")});
  EXPECT_TRUE(QDir(unitDir + QStringLiteral("/timers.target.wants")).isEmpty());
}

TEST_F(SystemdServiceTest, UnitsAreTheOwnersAloneAndTheBodyCarriesNoMarkup) {
  auto service = makeService();
  ASSERT_TRUE(awaitTask(service->initialize({QStringLiteral("VelmoNotes"), {}, {}})));
  NotificationRequest r = request(5, QStringLiteral("Tea & <b>cake</b>"), later);
  r.body = QStringLiteral("Due: <i>18:30</i> & <a href=\"x\">");
  // There is no apply here: schedule itself writes the files, and apply deals with the manager.
  awaitTask(service->schedule(r));
  // The units hold the task's title in plaintext.
  for (const char* suffix : {".timer", ".service"}) {
    struct stat st {};
    ASSERT_EQ(::stat(unit(5, suffix).toLocal8Bit().constData(), &st), 0) << suffix;
    // The mask drops the file type bits; 0600 is read and write for the owner and nothing for
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
  }
  // The notification daemon reads the body as markup; the summary is plain text.
  const QString text = readText(unit(5, ".service"));
  // Markup characters become entities first, and the Exec quoting then puts a backslash before the
  // double quotes.
  EXPECT_TRUE(text.contains(QStringLiteral("\"'Due: &lt;i&gt;18:30&lt;/i&gt; &amp; &lt;a href=\\\"x\\\"&gt;'\"")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("\"'Tea & <b>cake</b>'\""))) << text.toStdString();
}

// A refusal is a thrown NotificationError, both for a good moment before initialize and for a
// moment that is no longer ahead when the service looks at it. Neither leaves a timer file.
TEST_F(SystemdServiceTest, RefusesPastMomentsAndRequestsBeforeInitialisation) {
  auto service = makeService();
  EXPECT_THROW(awaitTask(service->schedule(request(1, QStringLiteral("A"), later))), NotificationError);
  ASSERT_TRUE(awaitTask(service->initialize({QStringLiteral("VelmoNotes"), {}, {}})));
  EXPECT_THROW(awaitTask(service->schedule(request(1, QStringLiteral("A"), QDateTime::currentDateTimeUtc()))),
               NotificationError);
  EXPECT_FALSE(QFile::exists(unit(1, ".timer")));
}

// initialize still returns true when the systemd probe fails, since the in-process service can
// take over. usesLasting tells which of the two was chosen.
TEST_F(SystemdServiceTest, WithoutAUserManagerTheDesktopFallsBackToTimersInThisProcess) {
  writeFakeSystemctl(1);
  // Declared before the service whose callback writes to it, so it outlives that service.
  std::vector<NotificationRequest> shown;
  auto inProcess =
      std::make_unique<InProcessNotificationService>([&shown](const NotificationRequest& r) { shown.push_back(r); });
  DesktopNotificationService desktop(makeService(), std::move(inProcess));
  EXPECT_TRUE(awaitTask(desktop.initialize({QStringLiteral("VelmoNotes"), {}, {}})));
  EXPECT_FALSE(desktop.usesLasting());
  awaitTask(desktop.schedule(request(3, QStringLiteral("Soon"), QDateTime::currentDateTimeUtc().addMSecs(300))));
  EXPECT_FALSE(QFile::exists(unit(3, ".timer")));
  // A fatal check, because front() below needs at least one element.
  ASSERT_TRUE(test::spinUntil([&] { return !shown.empty(); }, std::chrono::seconds(5)));
  EXPECT_EQ(shown.front().title, QStringLiteral("Soon"));

  // The script now succeeds, and a new pair of services is initialised to make the choice again.
  writeFakeSystemctl(0);
  DesktopNotificationService lasting(makeService(), std::make_unique<InProcessNotificationService>());
  EXPECT_TRUE(awaitTask(lasting.initialize({QStringLiteral("VelmoNotes"), {}, {}})));
  EXPECT_TRUE(lasting.usesLasting());
}

TEST(InProcessNotifications, FireOnceAtTheMomentUnlessCancelled) {
  test::ensureQtApp();
  std::vector<int> shown;
  InProcessNotificationService service([&shown](const NotificationRequest& r) { shown.push_back(r.id); });
  // Far enough ahead that a busy machine still schedules every request before the moment comes.
  const QDateTime soon = QDateTime::currentDateTimeUtc().addMSecs(300);
  // The refused request must not stay behind either: id 1 is expected to fire once, from the
  // second attempt.
  EXPECT_THROW(awaitTask(service.schedule(request(1, QStringLiteral("A"), soon))), NotificationError);
  awaitTask(service.initialize({QStringLiteral("VelmoNotes"), {}, {}}));
  awaitTask(service.schedule(request(1, QStringLiteral("A"), soon)));
  awaitTask(service.schedule(request(2, QStringLiteral("B"), soon)));
  // Thirty days are 2,592,000,000 milliseconds, more than a signed 32-bit interval can hold
  // (2,147,483,647). The request must neither fire early nor get lost.
  awaitTask(service.schedule(request(3, QStringLiteral("C"), soon.addDays(30))));
  awaitTask(service.cancel(2));
  ASSERT_TRUE(test::spinUntil([&] { return !shown.empty(); }, std::chrono::seconds(5)));
  // After the first notification, this extra time lets a repeat of 1 or the cancelled 2 show up if
  // it were still to come.
  test::spinFor(std::chrono::milliseconds(150));
  EXPECT_EQ(shown, std::vector<int>{1});
  // Just the distant request 3 is left; a fired or cancelled one no longer counts.
  EXPECT_EQ(service.pendingCount(), 1);
  awaitTask(service.cancelAll());
  EXPECT_EQ(service.pendingCount(), 0);
}

} // namespace
} // namespace velmo
