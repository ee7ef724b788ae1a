// Scenario timings of the session's list reads and of a start on an unlocked device. Data is generated here.
#include "common/bench_timing.h"
#include "common/offline_session.h"
#include "common/sample_items.h"
#include "core/crypto/crypto_helpers.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <vector>

namespace velmo {
namespace {

constexpr int kNotes = 10'000;
constexpr int kTasks = 5'000;
constexpr int kRounds = 7;

// Median of a few runs.
void measure(const char* name, const std::function<void()>& run) {
  std::vector<bench::Sample> samples;
  for (int round = 0; round < kRounds; ++round) {
    const bench::Stopwatch watch;
    run();
    samples.push_back(watch.elapsed());
  }
  bench::report(name, samples, 0.5);
}

void settle() {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 300)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace
} // namespace velmo

int main(int argc, char* argv[]) {
  using namespace velmo;
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  bench::seedStore(*LocalStore::open(QDir(dir.path()).filePath(QStringLiteral("notes.db"))), kNotes, kTasks);
  const SecretMap unlocked = {{"token", "bench"}, {"vaultKey", b64(randomBytes(32)).toStdString()}};

  {
    const std::unique_ptr<NotesSession> session = bench::offlineSession(dir.path());
    std::size_t seen = 0;
    measure("session_notes_10k_ms", [&] { seen += session->notes({.all = true}).size(); });
    measure("session_tasks_5k_ms", [&] { seen += session->tasks().size(); });
    if (seen == 0) return 1;
    session->dispose();
  }

  std::vector<bench::Sample> starts;
  for (int round = 0; round < kRounds; ++round) {
    const std::unique_ptr<NotesSession> session = bench::offlineSession(dir.path(), unlocked);
    const bench::Stopwatch watch;
    session->init();
    if (session->status() != NotesStatus::ready) {
      std::fprintf(stderr, "start did not reach ready\n");
      return 1;
    }
    starts.push_back(watch.elapsed());
    // Let the background calls that start with ready fail against the closed port before the session goes.
    settle();
    session->dispose();
    settle();
  }
  bench::report("session_start_ready_ms", starts, 0.5);
  return 0;
}
