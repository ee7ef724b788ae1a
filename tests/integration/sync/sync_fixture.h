#pragma once

#include "core/api/notes_api.h"
#include "core/crypto/vault_crypto.h"
#include "core/store/local_store.h"
#include "core/sync/sync_engine.h"
#include "core/system/app_log.h"
#include "integration/support/service_proxy.h"
#include "integration/support/test_account.h"
#include "integration/support/test_service.h"
#include "support/await_task.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace velmo::test {

// One device of a test account: its own data folder, local store, signed-in client and sync engine.
struct SyncDevice {
  QTemporaryDir dir;
  TestDevice signedIn;
  std::unique_ptr<LocalStore> store;
  std::unique_ptr<SyncEngine> engine;
  int runs = 0; // runs that started
  QStringList events;

  NotesApi& api() { return *signedIn.api; }
  QString blobsDir() const { return QDir(dir.path()).filePath(QStringLiteral("blobs")); }
  // Runs one sync and returns when it has ended (rethrowing what the run threw).
  void sync() { awaitTask(engine->syncNow()); }
  std::optional<QString> since() { return store->meta(QStringLiteral("since")); }

  ~SyncDevice() {
    if (!engine) return;
    spinUntil([this] { return !engine->syncing(); }, std::chrono::seconds(30));
    awaitTask(engine->stop());
    engine->dispose();
  }
};

// Quick timers for tests: nothing periodic unless a test asks for it.
inline SyncTimings quickTimings() {
  SyncTimings timings;
  timings.debounce = std::chrono::milliseconds(100);
  timings.periodic = std::chrono::hours(1);
  timings.backoffUnit = std::chrono::milliseconds(20);
  timings.closeLimit = std::chrono::milliseconds(1000);
  return timings;
}

// A service shared by the tests of a suite; each test signs in an account of its own.
class SyncTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ensureQtApp();
    service_ = std::make_unique<TestService>(QStringLiteral(VELMO_SERVICE_BIN));
  }
  static void TearDownTestSuite() { service_.reset(); }

  void SetUp() override {
    account_ = QStringLiteral("user-") + newId();
    vault_ = std::make_unique<VaultCrypto>(VaultCrypto::generate());
    proxy_ = std::make_unique<ServiceProxy>(service_->port());
  }

  // A device of this test's account. `viaProxy` puts the proxy between it and the service; `vault` defaults to
  // the account's key.
  std::unique_ptr<SyncDevice> device(const QString& name, bool viaProxy = true, SyncTimings timings = quickTimings(),
                                     const VaultCrypto* vault = nullptr, TestService* service = nullptr) {
    const QUrl base = service ? service->baseUrl() : viaProxy ? proxy_->baseUrl() : service_->baseUrl();
    return deviceAt(base, name, timings, vault);
  }

  // A device that talks to the service through `base` (a proxy of the test's own, say).
  std::unique_ptr<SyncDevice> deviceAt(const QUrl& base, const QString& name, SyncTimings timings = quickTimings(),
                                       const VaultCrypto* vault = nullptr) {
    auto d = std::make_unique<SyncDevice>();
    d->signedIn = signInDevice(base, account_, name);
    d->store = LocalStore::open(QDir(d->dir.path()).filePath(QStringLiteral("notes.db")));
    const VaultCrypto key = vault ? *vault : *vault_;
    d->engine = std::make_unique<SyncEngine>(
        d->api(), d->blobsDir(), *d->store, [key] { return key; }, timings);
    SyncDevice* raw = d.get();
    QObject::connect(d->engine.get(), &SyncEngine::changed, [raw, wasSyncing = false]() mutable {
      if (raw->engine->syncing() && !wasSyncing) ++raw->runs;
      wasSyncing = raw->engine->syncing();
    });
    QObject::connect(d->engine.get(), &SyncEngine::events, [raw](const QString& name) { raw->events << name; });
    return d;
  }

  static Note saveNote(SyncDevice& d, const QString& title) {
    Note note = Note::create();
    note.title = title;
    d.store->saveNote(note);
    return note;
  }

  static inline std::unique_ptr<TestService> service_;
  QString account_;
  std::unique_ptr<VaultCrypto> vault_;
  std::unique_ptr<ServiceProxy> proxy_;
};

// Seals `json` as an item of `kind` under the account key and pushes it from `d` as it stands, however it reads.
inline void pushRaw(SyncDevice& d, const VaultCrypto& key, const QString& id, const char* kind, const Json& json,
                    qint64 baseRev = 0) {
  Json change = Json::object();
  change["id"] = id.toStdString();
  change["kind"] = kind;
  change["baseRev"] = baseRev;
  change["ciphertext"] = key.sealItem(id, QString::fromLatin1(kind), json).toStdString();
  change["deleted"] = false;
  const auto outcomes = awaitTask(d.api().push(Json::array({change})));
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].accepted()) << id.toStdString();
}

inline QString logText() {
  QFile log(AppLog::file());
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

} // namespace velmo::test
