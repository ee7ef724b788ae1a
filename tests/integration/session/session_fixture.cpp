/*
 * Builds the simulated devices and the shared service that session tests run on. When a login asks
 * for a browser, TestBrowser starts a visit as a coroutine and returns at once, so the login can
 * listen for the callback while the event loop runs both. SessionDevice ties that browser, a
 * secret store and a local store to one session, and shuts them down in a fixed order. The service
 * lives for a whole suite, and tests stay apart through fresh user names.
 */
#include "integration/session/session_fixture.h"

#include "core/api/notes_api.h"
#include "core/auth/velmo_id_login.h"
#include "core/store/local_store.h"
#include "core/store/model.h"
#include "core/sync/sync_engine.h"
#include "core/sync/sync_timings.h"
#include "core/system/app_paths.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <stdexcept>

namespace velmo::test {

bool TestBrowser::open(const QUrl& authorizationUrl) {
  lastAuthorizationUrl = authorizationUrl;
  // Reports success without visiting, so the login keeps waiting until its own time limit.
  if (!answers) return true;
  QString query = authorizationUrl.query(QUrl::FullyEncoded);
  if (rewriteQuery) query = rewriteQuery(query);
  QUrl url = authorizationUrl;
  // The query stays percent-encoded, so extraQuery must be encoded already and bring its own "&".
  // User "alice" with "&action=cancel" adds "&login_hint=alice&action=cancel".
  url.setQuery(query + QStringLiteral("&login_hint=") + QString::fromLatin1(QUrl::toPercentEncoding(user)) + extraQuery,
               QUrl::StrictMode);
  visiting_.emplace(visit(url));
  return true;
}

void TestBrowser::finish() {
  if (visiting_) awaitTask(std::move(*visiting_));
  // The optional still holds the moved-from task; clearing it makes a second finish() do nothing.
  visiting_.reset();
}

// The URL is taken by value because the coroutine outlives the local variable in open().
QCoro::Task<> TestBrowser::visit(QUrl url) {
  QNetworkRequest toProvider(url);
  // Redirects are not followed automatically, so the callback can be recorded and altered before
  // it is requested.
  toProvider.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  std::unique_ptr<QNetworkReply> provider(network_.get(toProvider));
  co_await provider.get();
  QUrl callback = provider->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
  if (!callback.isValid()) co_return;
  if (tamper) callback = tamper(callback);
  lastCallback = callback;
  std::unique_ptr<QNetworkReply> app(network_.get(QNetworkRequest(callback)));
  co_await app.get();
  callbackStatus = app->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  callbackPage = app->readAll();
}

SyncTimings quickSessionTimings() {
  SyncTimings timings;
  timings.debounce = std::chrono::milliseconds(50);
  // Long enough to keep periodic runs out of a test.
  timings.periodic = std::chrono::hours(1);
  timings.backoffUnit = std::chrono::milliseconds(50);
  timings.closeLimit = std::chrono::milliseconds(1000);
  return timings;
}

SessionDevice::SessionDevice(const QUrl& serviceUrl, const QString& user, std::unique_ptr<SecretStore> secrets)
    : browser_(std::make_unique<TestBrowser>()) {
  browser_->user = user;
  if (!secrets) {
    auto memory = std::make_unique<MemorySecretStore>();
    // Taken before ownership moves to the session, and valid only while the session keeps the
    // store.
    memorySecrets_ = memory.get();
    secrets = std::move(memory);
  }
  auto login =
      std::make_unique<VelmoIdLogin>(serviceUrl.toString() + QStringLiteral("/oidc"), QStringLiteral("velmonotes"),
                                     [browser = browser_.get()](const QUrl& url) { return browser->open(url); });
  session_ = std::make_unique<NotesSession>(
      std::make_unique<NotesApi>(serviceUrl), QDir(dir_.path()).filePath(QStringLiteral("blobs")), std::move(login),
      std::move(secrets), LocalStore::open(QDir(dir_.path()).filePath(QStringLiteral("notes.db"))),
      quickSessionTimings());
}

// The visit ends first, then a running sync gets up to 30 seconds, and only then is the sync
// stopped and the session disposed. The data folder is removed last, as the first member declared.
SessionDevice::~SessionDevice() {
  browser_->finish();
  spinUntil([this] { return !session_->sync().syncing(); }, std::chrono::seconds(30));
  awaitTask(session_->sync().stop());
  session_->dispose();
}

QStringList keysOf(const SecretMap& map) {
  QStringList keys;
  for (auto it = map.begin(); it != map.end(); ++it)
    keys.append(QString::fromStdString(it.key()));
  keys.sort();
  return keys;
}

TestService* SessionTest::service_ = nullptr;

void SessionTest::SetUpTestSuite() {
  ensureQtApp();
  if (!AppPaths::isInitialised()) {
    // Static, so the folder outlives this suite: the paths are set once per process and later
    // suites reuse them.
    static QTemporaryDir dataDir;
    AppPaths::initAt(dataDir.path());
  }
  service_ = new TestService(QStringLiteral(VELMO_SERVICE_BIN));
}

void SessionTest::TearDownTestSuite() {
  delete service_;
  service_ = nullptr;
}

QString SessionTest::freshUser() {
  return QStringLiteral("user-") + newId();
}

} // namespace velmo::test
