// Sync scenarios over loopback against the real service: a device pushes 10,000 new notes of about 2 KB, a fresh
// device pulls, opens, applies and indexes them, and a run with nothing to do.

#include "core/api/notes_api.h"
#include "core/crypto/vault_crypto.h"
#include "core/store/local_store.h"
#include "core/sync/sync_engine.h"
#include "integration/support/test_account.h"
#include "integration/support/test_service.h"
#include "support/await_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace velmo;
// The figures are named for 10,000 notes; a smaller count can be given as the first argument for quick looks.
int kNotes = 10'000;

// A note whose item JSON is about 2 KB: a title and ten paragraphs of text.
Note makeNote(int index) {
  // Each note carries its index in the title and in every paragraph, so no two bodies are alike.
  // The document nests as page, then paragraph blocks, then a delta with a single text run.
  Note note = Note::create();
  note.title = QStringLiteral("Meeting notes %1").arg(index);
  Json children = Json::array();
  for (int p = 0; p < 10; ++p) {
    Json run = Json::object();
    run["insert"] = QStringLiteral("Paragraph %1 of note %2: the quarterly plan needs a second review before the "
                                   "budget meeting, and the draft goes out on Friday. ")
                        .arg(p)
                        .arg(index)
                        .toStdString();
    Json data = Json::object();
    data["delta"] = Json::array({run});
    Json block = Json::object();
    block["type"] = "paragraph";
    block["data"] = data;
    children.push_back(block);
  }
  Json page = Json::object();
  page["type"] = "page";
  page["children"] = children;
  note.doc = Json::object();
  note.doc["document"] = page;
  return note;
}

// One signed-in device with its own directory, database and sync engine. Members are destroyed in
// reverse order, so the engine goes first, while the API object and the store it was built from
// still exist, and the directory goes last.
struct Device {
  QTemporaryDir dir;
  test::TestDevice signedIn;
  std::unique_ptr<LocalStore> store;
  std::unique_ptr<SyncEngine> engine;

  // Both devices of the bench get the same account and the same vault, which is what lets the
  // reader open what the writer pushed. The lambda holds its own copy of the vault, so the engine
  // does not depend on the caller's object.
  Device(const QUrl& service, const QString& account, const QString& name, const VaultCrypto& vault) {
    signedIn = test::signInDevice(service, account, name);
    store = LocalStore::open(QDir(dir.path()).filePath(QStringLiteral("notes.db")));
    engine = std::make_unique<SyncEngine>(*signedIn.api, QDir(dir.path()).filePath(QStringLiteral("blobs")), *store,
                                          [vault] { return vault; });
  }

  // Blocks until one full sync run has ended, with a limit of five minutes. The clock is read
  // before the error check, and a failed run throws, so that it is never reported as a fast one.
  double timedRunSeconds() {
    QElapsedTimer clock;
    clock.start();
    test::awaitTask(engine->syncNow(), std::chrono::minutes(5));
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    if (engine->lastError()) throw std::runtime_error(engine->lastError()->toString().toStdString());
    return seconds;
  }
};

void report(const char* name, double value, const char* unit) {
  std::printf("BENCH %s %.3f %s\n", name, value, unit);
  // Flushed at once, so figures already measured survive in a pipe or a log if a later scenario
  // throws and ends the process.
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that is not a number, and max lifts that to one note. The names of the
  // figures keep their 10k whatever the count.
  if (argc > 1) kNotes = std::max(1, std::atoi(argv[1]));
  test::ensureQtApp();
  test::TestService service(QStringLiteral(VELMO_SERVICE_BIN));
  const VaultCrypto vault = VaultCrypto::generate();
  const QString account = QStringLiteral("bench-") + newId();

  Device writer(service.baseUrl(), account, QStringLiteral("Writer"), vault);
  {
    // Seeding is not timed, and the block ends the transaction's life before the first sync run
    // starts.
    auto transaction = writer.store->transaction();
    for (int i = 0; i < kNotes; ++i)
      writer.store->saveNote(makeNote(i));
    transaction.commit();
  }
  std::fprintf(stderr, "item JSON of one note: %zu bytes\n", makeNote(0).toJson().dump().size());
  report("sync_push_10k_s", writer.timedRunSeconds(), "s");

  Device reader(service.baseUrl(), account, QStringLiteral("Reader"), vault);
  report("sync_first_pull_10k_s", reader.timedRunSeconds(), "s");
  // A pull that brought too few notes would yield a flattering time, so the bench fails here.
  if (reader.store->notes().size() != kNotes) {
    std::fprintf(stderr, "the fresh device has %lld notes, expected %d\n",
                 static_cast<long long>(reader.store->notes().size()), kNotes);
    return 1;
  }

  std::vector<double> idle;
  for (int i = 0; i < 21; ++i)
    idle.push_back(reader.timedRunSeconds() * 1000.0);
  // Of 21 samples, index 10 is the median: nth_element puts the right value there without sorting
  // the rest.
  std::nth_element(idle.begin(), idle.begin() + idle.size() / 2, idle.end());
  report("sync_idle_run_ms", idle[idle.size() / 2], "ms");
  return 0;
}
