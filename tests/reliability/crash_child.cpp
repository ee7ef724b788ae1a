// A device that edits notes and syncs without pause until it is killed. The crash trials start it, kill it at a
// random moment and hold what it left against its journal.
//
//   reliability_crash_child --service URL --dir DIR --user NAME --key BASE64 --seed N [--converge]
//
// DIR holds its store ("notes.db"), its device token ("token") and its journal ("journal"): one line per save
// that returned, written after the save, "<id> <version> <live|trashed|deleted>". It prints "ready" once signed in.
// With --converge it runs one sync and exits: 0 when the run ended without error, 2 otherwise.

#include "core/api/notes_api.h"
#include "core/crypto/vault_crypto.h"
#include "core/store/local_store.h"
#include "core/sync/sync_engine.h"
#include "integration/support/test_account.h"
#include "reliability/note_versions.h"
#include "support/await_task.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <cstdio>
#include <random>

namespace velmo::test {
namespace {

struct Options {
  QUrl service;
  QString dir;
  QString user;
  QByteArray key;
  quint32 seed = 0;
  bool converge = false;
};

Options parse(const QCoreApplication& app) {
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("service"), QStringLiteral("service URL"), QStringLiteral("url")},
                     {QStringLiteral("dir"), QStringLiteral("data folder"), QStringLiteral("dir")},
                     {QStringLiteral("user"), QStringLiteral("account"), QStringLiteral("name")},
                     {QStringLiteral("key"), QStringLiteral("vault key, Base64"), QStringLiteral("key")},
                     {QStringLiteral("seed"), QStringLiteral("random seed"), QStringLiteral("n")},
                     {QStringLiteral("converge"), QStringLiteral("sync once and exit")}});
  parser.process(app);
  return {QUrl(parser.value(QStringLiteral("service"))),
          parser.value(QStringLiteral("dir")),
          parser.value(QStringLiteral("user")),
          QByteArray::fromBase64(parser.value(QStringLiteral("key")).toLatin1()),
          parser.value(QStringLiteral("seed")).toUInt(),
          parser.isSet(QStringLiteral("converge"))};
}

// The device token survives restarts, so every start is the same device.
QString deviceToken(const Options& options) {
  const QString path = QDir(options.dir).filePath(QStringLiteral("token"));
  QFile stored(path);
  if (stored.open(QIODevice::ReadOnly)) return QString::fromUtf8(stored.readAll());
  const TestDevice device = signInDevice(options.service, options.user, QStringLiteral("Crash trial"));
  QSaveFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(device.auth.token.toUtf8());
  file.commit();
  return device.auth.token;
}

// One random change after another, each journaled once the store has taken it.
class Editor {
public:
  Editor(LocalStore& store, SyncEngine& engine, const QString& journalPath, quint32 seed)
      : store_(store), engine_(engine), journal_(journalPath), random_(seed) {
    journal_.open(QIODevice::WriteOnly | QIODevice::Append);
  }

  void step() {
    const QList<Note> notes = versionedNotes();
    const int roll = pick(100);
    if (notes.isEmpty() || roll < 20) {
      Note note = Note::create();
      setVersion(note, 0);
      store_.saveNote(note);
      record(note.id, 0, note.trashedAt ? "trashed" : "live");
    } else if (roll < 24) {
      const Note& note = notes.at(pick(int(notes.size())));
      store_.deleteForever(note.id, ItemKind::note);
      record(note.id, versionOf(note), "deleted");
    } else {
      Note note = notes.at(pick(int(notes.size())));
      const int version = versionOf(note) + 1;
      setVersion(note, version);
      if (pick(10) == 0) note.trashedAt = note.trashedAt ? std::nullopt : std::optional(Timestamp::now());
      note.updatedAt = Timestamp::now();
      store_.saveNote(note);
      record(note.id, version, note.trashedAt ? "trashed" : "live");
    }
    engine_.schedule();
  }

private:
  // A conflict copy is the evidence that a journaled save was kept aside; editing or deleting it would leave the
  // checker unable to find that save, so the editor leaves copies alone.
  QList<Note> versionedNotes() const {
    QList<Note> notes = store_.notes();
    notes.removeIf([](const Note& note) { return versionOf(note) < 0; });
    return notes;
  }

  int pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(random_); }

  void record(const QString& id, int version, const char* state) {
    journal_.write(QStringLiteral("%1 %2 %3\n").arg(id).arg(version).arg(QLatin1String(state)).toUtf8());
    journal_.flush(); // in the kernel now: a killed process loses nothing of it
  }

  LocalStore& store_;
  SyncEngine& engine_;
  QFile journal_;
  std::mt19937 random_;
};

int run(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const Options options = parse(app);
  NotesApi api(options.service);
  api.setToken(deviceToken(options));
  auto store = LocalStore::open(QDir(options.dir).filePath(QStringLiteral("notes.db")));
  const VaultCrypto key = VaultCrypto::fromBytes(options.key);
  SyncTimings timings;
  timings.debounce = std::chrono::milliseconds(30);
  timings.periodic = std::chrono::milliseconds(500);
  timings.backoffUnit = std::chrono::milliseconds(50);
  timings.closeLimit = std::chrono::milliseconds(500);
  SyncEngine engine(
      api, QDir(options.dir).filePath(QStringLiteral("blobs")), *store, [key] { return key; }, timings);

  if (options.converge) {
    awaitTask(engine.syncNow());
    if (engine.lastError()) {
      std::fprintf(stderr, "%s\n", qPrintable(engine.lastError()->toString()));
      return 2;
    }
    return 0;
  }

  Editor editor(*store, engine, QDir(options.dir).filePath(QStringLiteral("journal")), options.seed);
  engine.start();
  QTimer ticks;
  QObject::connect(&ticks, &QTimer::timeout, [&editor] { editor.step(); });
  ticks.start(std::chrono::milliseconds(4));
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

} // namespace
} // namespace velmo::test

int main(int argc, char** argv) {
  return velmo::test::run(argc, argv);
}
