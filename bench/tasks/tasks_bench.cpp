// The tasks view over 5,000 tasks: grouping the session's list, resetting the list model and painting the first
// screenful, as after every data change. Data is generated here.
#include "core/api/notes_api.h"
#include "core/auth/velmo_id_login.h"
#include "core/crypto/secret_store.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/store/local_store.h"
#include "core/system/app_paths.h"
#include "core/theme/velmo_theme.h"
#include "features/tasks/tasks_view.h"
#include "support/memory_secret_store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace velmo {
namespace {

constexpr int kTasks = 5'000;
// An odd number, so that index 3 of the seven sorted times is the true median.
constexpr int kRounds = 7;

// Spreads the task properties with different divisors, so they mix instead of coming in fixed
// groups. Task 0, for example, gets the long title, no due date, a time, high priority, the done
// mark and a linked note.
void seed(LocalStore& store) {
  const QDate today = QDate::currentDate();
  const Timestamp now = Timestamp::now();
  for (int i = 0; i < kTasks; ++i) {
    Task task;
    task.id = newId();
    task.title = i % 9 == 0 ? QStringLiteral("A longer task title that needs a second line in the list of tasks, "
                                             "number %1")
                                  .arg(i)
                            : QStringLiteral("Task %1").arg(i);
    // Due dates run from 10 days ago to 19 days ahead: i = 1 gives nine days ago, i = 10 today and
    // i = 29 the latest day.
    if (i % 7 != 0) task.due = today.addDays(i % 30 - 10);
    if (i % 3 == 0) task.dueTime = QStringLiteral("09:30");
    task.priority = i % 11 == 0 ? TaskPriority::high : TaskPriority::normal;
    task.done = i % 5 == 0;
    if (i % 13 == 0) task.noteId = newId();
    // Each task is one second older than the one before it, so no two share a timestamp.
    task.createdAt = task.updatedAt = now.addSecs(-i);
    store.saveTask(task);
  }
}

} // namespace
} // namespace velmo

int main(int argc, char** argv) {
  using namespace velmo;
  // Qt chooses its platform plugin when the application object is built, so this has to come
  // first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applyVelmoTheme(app);
  QTemporaryDir dir;
  AppPaths::initAt(dir.path());
  // The session needs an address, but all the data is seeded locally; a loopback one keeps any
  // request on this machine.
  const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
  NotesSession session(std::make_unique<NotesApi>(nowhere), dir.filePath(QStringLiteral("blobs")),
                       std::make_unique<VelmoIdLogin>(nowhere.toString(), QStringLiteral("velmonotes"),
                                                      [](const QUrl&) { return false; }),
                       std::make_unique<test::MemorySecretStore>(),
                       LocalStore::open(dir.filePath(QStringLiteral("notes.db"))));
  seed(session.store());
  NotesNav nav;
  TasksView view(false, session, nav, AppSettings::instance());
  view.resize(1000, 800);
  view.show();
  // Every fifth task is done, so this brings 1,000 more rows into play.
  view.setShowCompleted(true);
  // Lets the work queued by showing the window finish before anything is timed.
  QCoreApplication::processEvents();

  const QList<Task> tasks = session.tasks(); // the read is the session's own benchmark
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    view.showTasks(tasks);
    // The grab renders at once; a mere update would only be queued and its cost would fall outside
    // the timer.
    view.list()->viewport()->grab(); // lays out and paints what is on screen
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    // Runs outside the timer, so that work left over from this round is not charged to the next.
    QCoreApplication::processEvents();
  }
  std::sort(times.begin(), times.end());
  std::printf("BENCH tasks_view_5k_ms %.2f ms\n", times[times.size() / 2]);

  // The list lays rows out in batches while the event loop runs; laid out in one pass, every row is measured.
  view.list()->setLayoutMode(QListView::SinglePass);
  // The second figure must not take in samples from the first layout mode.
  times.clear();
  for (int round = 0; round < kRounds; ++round) {
    QElapsedTimer timer;
    timer.start();
    view.showTasks(tasks);
    view.list()->viewport()->grab();
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    QCoreApplication::processEvents();
  }
  std::sort(times.begin(), times.end());
  std::printf("BENCH tasks_view_5k_all_rows_ms %.2f ms\n", times[times.size() / 2]);
  session.dispose();
  return 0;
}
