// Scenario timings of the session's list reads and of a start on an unlocked device. Data is generated here.
#include "core/api/notes_api.h"
#include "core/auth/velmo_id_login.h"
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/secret_store.h"
#include "core/state/notes_session.h"
#include "core/store/local_store.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_timings.h"
#include "support/memory_secret_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace velmo {
namespace {

constexpr int kNotes = 10'000;
constexpr int kTasks = 5'000;
constexpr int kRounds = 7;

Json paragraph(const QString& text) {
  return {{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", text.toStdString()}}})}}}};
}

// A note of three short paragraphs, about the size of a typical one.
Note sampleNote(int i, const Timestamp& now) {
  Note note = Note::create(i % 5 == 0 ? std::optional<QString>(QStringLiteral("folder-%1").arg(i % 7)) : std::nullopt);
  note.title = QStringLiteral("Note number %1 about the weekly plan").arg(i);
  note.pinned = i % 50 == 0;
  note.updatedAt = now.addSecs(-i * 37);
  note.doc = {{"document",
               {{"type", "page"},
                {"children", Json::array({paragraph(QStringLiteral("First line of note %1 with some words.").arg(i)),
                                          paragraph(QStringLiteral("A second paragraph that goes on for a while "
                                                                   "longer, as notes tend to do.")),
                                          paragraph(QStringLiteral("Done."))})}}}};
  return note;
}

Task sampleTask(int i, const Timestamp& now) {
  Task task;
  task.id = newId();
  task.title = QStringLiteral("Task %1").arg(i);
  if (i % 3 != 0) task.due = QDate::currentDate().addDays(i % 40 - 10);
  task.priority = i % 4 == 0 ? TaskPriority::high : TaskPriority::normal;
  task.done = i % 5 == 0;
  task.createdAt = task.updatedAt = now.addSecs(-i * 11);
  return task;
}

// Items as a synced device holds them: clean rows with a revision.
void seed(const QString& dbFile) {
  const std::unique_ptr<LocalStore> store = LocalStore::open(dbFile);
  const Timestamp now = Timestamp::now();
  auto transaction = store->transaction();
  for (int i = 0; i < kNotes; ++i) {
    const Note note = sampleNote(i, now);
    store->applyRemote(note.id, ItemKind::note, i + 1, note.toJson());
  }
  for (int i = 0; i < kTasks; ++i) {
    const Task task = sampleTask(i, now);
    store->applyRemote(task.id, ItemKind::task, kNotes + i + 1, task.toJson());
  }
  store->setMeta(QStringLiteral("since"), QString::number(kNotes + kTasks));
  transaction.commit();
}

std::unique_ptr<NotesSession> makeSession(const QTemporaryDir& dir, SecretMap secrets) {
  SyncTimings timings;
  timings.periodic = std::chrono::hours(1);
  // Nothing listens there: the background sync and handover refresh fail quietly and cost nothing measured.
  const QUrl nowhere(QStringLiteral("http://127.0.0.1:1"));
  return std::make_unique<NotesSession>(
      std::make_unique<NotesApi>(nowhere), QDir(dir.path()).filePath(QStringLiteral("blobs")),
      std::make_unique<VelmoIdLogin>(nowhere.toString() + QStringLiteral("/oidc"), QStringLiteral("velmonotes"),
                                     [](const QUrl&) { return false; }),
      std::make_unique<test::MemorySecretStore>(std::move(secrets)),
      LocalStore::open(QDir(dir.path()).filePath(QStringLiteral("notes.db"))), timings);
}

// Processor time of this thread: on a shared, busy machine it tells what a call costs apart from waiting.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Median wall time of a few runs; the median processor time goes to stderr beside it.
double medianMs(const char* name, const std::function<void()>& run) {
  std::vector<double> times;
  std::vector<double> cpu;
  for (int round = 0; round < kRounds; ++round) {
    QElapsedTimer timer;
    const double cpuStart = threadCpuMs();
    timer.start();
    run();
    times.push_back(double(timer.nsecsElapsed()) / 1e6);
    cpu.push_back(threadCpuMs() - cpuStart);
  }
  std::fprintf(stderr, "  %s: median thread CPU %.2f ms\n", name, median(cpu));
  return median(times);
}

void settle() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 300)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void report(const char* name, double value) {
  std::printf("BENCH %s %.2f ms\n", name, value);
}

} // namespace
} // namespace velmo

int main(int argc, char* argv[]) {
  using namespace velmo;
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  seed(QDir(dir.path()).filePath(QStringLiteral("notes.db")));
  const SecretMap unlocked = {{"token", "bench"}, {"vaultKey", b64(randomBytes(32)).toStdString()}};

  {
    const std::unique_ptr<NotesSession> session = makeSession(dir, SecretMap::object());
    std::size_t seen = 0;
    report("session_notes_10k_ms", medianMs("notes", [&] { seen += session->notes({.all = true}).size(); }));
    report("session_tasks_5k_ms", medianMs("tasks", [&] { seen += session->tasks().size(); }));
    if (seen == 0) return 1;
    session->dispose();
  }

  std::vector<double> starts;
  std::vector<double> startCpu;
  for (int round = 0; round < kRounds; ++round) {
    const std::unique_ptr<NotesSession> session = makeSession(dir, unlocked);
    QElapsedTimer timer;
    const double cpuStart = threadCpuMs();
    timer.start();
    session->init();
    if (session->status() != NotesStatus::ready) {
      std::fprintf(stderr, "start did not reach ready\n");
      return 1;
    }
    starts.push_back(double(timer.nsecsElapsed()) / 1e6);
    startCpu.push_back(threadCpuMs() - cpuStart);
    // Let the background calls that start with ready fail against the closed port before the session goes.
    settle();
    session->dispose();
    settle();
  }
  std::fprintf(stderr, "  start: median thread CPU %.2f ms\n", median(startCpu));
  report("session_start_ready_ms", median(starts));
  return 0;
}
