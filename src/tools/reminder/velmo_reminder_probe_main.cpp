// velmo-reminder-probe --data DIR [--minutes N] [--title TEXT]
// Schedules, through the same reminders object the application uses, one reminder for a task due N minutes from
// now (rounded up to the next whole minute), then exits. Used to check on a desktop that a reminder appears while
// the program is not running. With --cancel it cancels every reminder of the application instead.
#include "core/settings/app_settings.h"
#include "core/store/model.h"
#include "core/system/app_paths.h"
#include "core/system/reminders.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

namespace {

QCoro::Task<> run(const QCommandLineParser& args, int& status) {
  using namespace velmo;
  Reminders& reminders = Reminders::instance();
  co_await reminders.init();
  if (!reminders.isReady()) {
    std::fprintf(stderr, "reminders are not active (disabled by %s, or no notification service)\n",
                 Reminders::kDisableVariable);
    status = 1;
    co_return;
  }
  if (args.isSet(QString::fromLatin1("cancel"))) {
    co_await reminders.cancelAll();
    std::printf("cancelled every reminder\n");
    co_return;
  }
  const int minutes = args.value(QString::fromLatin1("minutes")).toInt();
  QDateTime at = QDateTime::currentDateTime().addSecs(60LL * minutes);
  at = at.addSecs(60 - at.time().second()); // the next whole minute
  Task task;
  task.id = newId();
  task.title = args.value(QString::fromLatin1("title"));
  task.due = at.date();
  task.dueTime = at.time().toString(QString::fromLatin1("HH:mm"));
  QList<Task> tasks;
  tasks.append(task);
  co_await reminders.reschedule(tasks);
  QFile ids(AppPaths::dataDir() + QString::fromLatin1("/reminders.json"));
  ids.open(QIODevice::ReadOnly);
  std::printf("reminder %d for \"%s\" at %s local; ids file %s\n", Reminders::notificationId(task.id),
              qPrintable(task.title), qPrintable(at.toString(Qt::ISODate)), ids.readAll().constData());
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser args;
  args.addOption({QStringLiteral("data"), QStringLiteral("Data directory."), QStringLiteral("dir")});
  args.addOption(
      {QStringLiteral("minutes"), QStringLiteral("Minutes ahead."), QStringLiteral("n"), QStringLiteral("2")});
  args.addOption({QStringLiteral("title"), QStringLiteral("Task title."), QStringLiteral("text"),
                  QStringLiteral("Reminder check")});
  args.addOption({QStringLiteral("cancel"), QStringLiteral("Cancel every reminder instead.")});
  args.process(app);
  if (!args.isSet(QStringLiteral("data"))) {
    std::fprintf(stderr, "usage: velmo-reminder-probe --data DIR [--minutes N] [--title TEXT] [--cancel]\n");
    return 2;
  }
  velmo::AppPaths::initAt(args.value(QStringLiteral("data")));
  velmo::AppSettings::instance().load();
  int status = 0;
  QTimer::singleShot(0, &app, [&] {
    [](const QCommandLineParser& parsed, int& result) -> QCoro::Task<> {
      co_await run(parsed, result);
      QCoreApplication::quit();
    }(args, status);
  });
  app.exec();
  return status;
}
