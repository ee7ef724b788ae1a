// A real VelmoNotes process (offscreen) on a data folder with 10,000 notes and a stored vault key: the time from
// process start to the first painted frame of the main screen, and its resident memory 3 s after that.
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/secret_store.h"
#include "core/crypto/vault_crypto.h"
#include "core/store/local_store.h"
#include "core/store/model.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace velmo {
namespace {

constexpr int kNotes = 10'000;
constexpr int kTasks = 500;
constexpr int kRounds = 5;
constexpr int kIdleMs = 3000;

Json paragraph(const QString& text) {
  return {{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", text.toStdString()}}})}}}};
}

void seedStore(const QString& dbFile) {
  const std::unique_ptr<LocalStore> store = LocalStore::open(dbFile);
  const Timestamp now = Timestamp::now();
  auto transaction = store->transaction();
  for (int i = 0; i < kNotes; ++i) {
    Note note = Note::create();
    note.title = QStringLiteral("Note number %1 about the weekly plan").arg(i);
    note.updatedAt = now.addSecs(-i * 37);
    note.doc = {{"document",
                 {{"type", "page"},
                  {"children", Json::array({paragraph(QStringLiteral("First line of note %1.").arg(i)),
                                            paragraph(QStringLiteral("A second paragraph with more words."))})}}}};
    store->applyRemote(note.id, ItemKind::note, i + 1, note.toJson());
  }
  for (int i = 0; i < kTasks; ++i) {
    Task task;
    task.id = newId();
    task.title = QStringLiteral("Task %1").arg(i);
    task.due = QDate::currentDate().addDays(i % 30);
    task.createdAt = task.updatedAt = now;
    store->applyRemote(task.id, ItemKind::task, kNotes + i + 1, task.toJson());
  }
  transaction.commit();
}

// The process's resident set in MiB, from /proc.
double residentMiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return -1;
}

struct Run {
  double startMs = -1;
  double rssMiB = -1;
};

Run runOnce(const QProcessEnvironment& env, bool measureMemory) {
  QProcess app;
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::SeparateChannels);
  QElapsedTimer clock;
  clock.start();
  app.start(QStringLiteral(VELMO_APP_BIN), {});
  Run run;
  QByteArray out;
  while (app.state() != QProcess::NotRunning || app.bytesAvailable() > 0) {
    app.waitForReadyRead(50);
    out += app.readAllStandardOutput();
    if (out.contains("VELMO_SHELL_SHOWN")) {
      run.startMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      break;
    }
    if (clock.elapsed() > 30000) break;
  }
  if (run.startMs >= 0 && measureMemory) {
    QThread::msleep(kIdleMs);
    run.rssMiB = residentMiB(app.processId());
  }
  app.terminate();
  if (!app.waitForFinished(5000)) app.kill();
  app.waitForFinished(2000);
  if (run.startMs < 0) {
    std::fprintf(stderr, "app_start: no shell marker; stderr:\n%s\n", app.readAllStandardError().constData());
  }
  return run;
}

int runBench() {
  QTemporaryDir root;
  const QString home = QDir(root.path()).filePath(QStringLiteral("home"));
  const QString localAppData = QDir(root.path()).filePath(QStringLiteral("local"));
  const QString dataDir = QDir(localAppData).filePath(QStringLiteral("VelmoNotes"));
  QDir().mkpath(home);
  QDir().mkpath(dataDir);
  // The secrets are written by this process through the same platform store the app reads them with, so both
  // must see one environment: a private home and no desktop keyring (the key file serves).
  qputenv("HOME", home.toUtf8());
  qputenv("XDG_CONFIG_HOME", QDir(home).filePath(QStringLiteral(".config")).toUtf8());
  qputenv("XDG_DATA_HOME", QDir(home).filePath(QStringLiteral(".local/share")).toUtf8());
  qputenv("LOCALAPPDATA", localAppData.toUtf8());
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");

  seedStore(QDir(dataDir).filePath(QStringLiteral("notes.db")));
  {
    SecretMap secrets = SecretMap::object();
    secrets["token"] = "bench-token";
    secrets["name"] = "Bench";
    secrets["seed"] = b64(randomBytes(32)).toStdString();
    secrets["vaultKey"] = b64(VaultCrypto::generate().keyBytes()).toStdString();
    SecretStore::platform(dataDir)->write(secrets);
  }
  // A closed port: the sync runs fail at once instead of waiting on a service.
  QFile settings(QDir(dataDir).filePath(QStringLiteral("settings.json")));
  settings.open(QIODevice::WriteOnly);
  settings.write(R"({"locale":"en","reminders":false,"server":"http://127.0.0.1:9"})");
  settings.close();

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("VELMO_STARTUP_MARKER"), QStringLiteral("1"));

  runOnce(env, false); // warms the file cache and the font cache
  std::vector<double> starts;
  double rss = -1;
  for (int i = 0; i < kRounds; ++i) {
    const Run run = runOnce(env, i == 0);
    if (run.startMs < 0) return 1;
    starts.push_back(run.startMs);
    if (run.rssMiB > 0) rss = run.rssMiB;
  }
  std::sort(starts.begin(), starts.end());
  std::printf("BENCH app_start_to_shell_10k_ms %.1f ms\n", starts[starts.size() / 2]);
  std::printf("BENCH app_idle_rss_10k_mb %.1f MB\n", rss);
  return 0;
}

} // namespace
} // namespace velmo

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  return velmo::runBench();
}
