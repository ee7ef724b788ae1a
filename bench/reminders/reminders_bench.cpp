// A full reminder reschedule of 5,000 open tasks against the recording notification service.
#include "core/store/model.h"
#include "core/system/reminders.h"
#include "platform/notifications/recording_notification_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace velmo {
namespace {

// Times a full reschedule of one generated task list, driving coroutine calls to completion from a
// plain main. The list is built once and rescheduled untimed first, then again in each timed
// round; the median goes to stdout and the scheduled count to stderr.
constexpr int kTasks = 5'000;
constexpr int kRounds = 7;

QList<Task> sampleTasks(const QDate& today) {
  QList<Task> tasks;
  tasks.reserve(kTasks);
  for (int i = 0; i < kTasks; ++i) {
    Task task;
    task.id = newId();
    task.title = i % 13 == 0 ? QString() : QStringLiteral("Task %1 of the week").arg(i);
    // Every tenth task stays undated; for the others i = 47 gives 47 % 40 - 5 = 2 days ahead.
    if (i % 10 != 0) {
      task.due = today.addDays(i % 40 - 5); // some past, most ahead
    }
    if (i % 3 == 0) {
      // With i a multiple of 3, i % 12 is 0, 3, 6 or 9, so the times are 08:30, 11:30, 14:30 and
      // 17:30.
      task.dueTime = QStringLiteral("%1:30").arg(8 + i % 12, 2, 10, QLatin1Char('0'));
    }
    tasks.append(task);
  }
  return tasks;
}

void run(QCoro::Task<> task) {
  bool done = false;
  // Captures nothing, because this temporary lambda is gone before the loop below runs; the task
  // lives on as a parameter in the coroutine's frame.
  auto waiter = [](QCoro::Task<> t, bool& flag) -> QCoro::Task<> {
    co_await t;
    flag = true;
  }(std::move(task), done);
  while (!done) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

} // namespace
} // namespace velmo

int main(int argc, char** argv) {
  using namespace velmo;
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  auto service = std::make_unique<RecordingNotificationService>();
  // Taken before the move below empties the unique_ptr.
  RecordingNotificationService* fake = service.get();
  Reminders::Options options;
  options.service = std::move(service);
  options.idsFile = dir.filePath(QStringLiteral("reminders.json"));
  options.localZoneId = [] { return QByteArray("Europe/Berlin"); };
  Reminders reminders(std::move(options));
  run(reminders.init());

  const QList<Task> tasks = sampleTasks(QDate::currentDate());
  run(reminders.reschedule(tasks)); // the ids file now holds the previous round's ids, as in use
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    fake->clearCalls();
    QElapsedTimer timer;
    timer.start();
    run(reminders.reschedule(tasks));
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  // Seven sorted rounds make index 7 / 2 = 3 the median.
  std::printf("BENCH reminders_reschedule_5k_ms %.2f ms\n", times[times.size() / 2]);
  std::fprintf(stderr, "(%lld of %d tasks scheduled per round)\n", static_cast<long long>(fake->scheduled.size()),
               kTasks);
  return 0;
}
