#pragma once

#include "core/crypto/secret_store.h"
#include "core/state/notes_session.h"
#include "integration/support/test_service.h"
#include "support/await_task.h"
#include "support/memory_secret_store.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace velmo::test {

// Plays the user's browser against the development identity provider: opens the authorisation URL with a
// login hint (no page to fill in), then follows the provider's redirect to the app's loopback listener.
class TestBrowser {
public:
  QString user = QStringLiteral("alice");
  // Appended to the authorisation URL (for example "&action=cancel").
  QString extraQuery;
  // Lets a test change the authorisation query before it is sent.
  std::function<QString(const QString&)> rewriteQuery;
  // Lets a test change the redirect back to the app before the browser follows it.
  std::function<QUrl(const QUrl&)> tamper;
  // When false the browser opens nothing and the app waits in vain.
  bool answers = true;

  // The function VelmoIdLogin is given to open the system browser.
  bool open(const QUrl& authorizationUrl);
  // Waits until the last visit is over.
  void finish();

  QUrl lastAuthorizationUrl;
  QUrl lastCallback;
  int callbackStatus = 0;
  QByteArray callbackPage;

private:
  QCoro::Task<> visit(QUrl url);

  QNetworkAccessManager network_;
  std::optional<QCoro::Task<>> visiting_;
};

// Shorter sync waits for tests.
SyncTimings quickSessionTimings();

// One device: its own data folder, browser, secret store, local store and session, talking to `serviceUrl`.
class SessionDevice {
public:
  SessionDevice(const QUrl& serviceUrl, const QString& user, std::unique_ptr<SecretStore> secrets = nullptr);
  ~SessionDevice();

  NotesSession& session() { return *session_; }
  NotesSession* operator->() { return session_.get(); }
  TestBrowser& browser() { return *browser_; }
  // The memory store, when the device was made without a store of its own.
  MemorySecretStore& secrets() { return *memorySecrets_; }
  QString dataDir() const { return dir_.path(); }

  void signIn() { awaitTask(session_->signIn()); }
  void init() { awaitTask(session_->init()); }

private:
  QTemporaryDir dir_;
  std::unique_ptr<TestBrowser> browser_;
  MemorySecretStore* memorySecrets_ = nullptr;
  std::unique_ptr<NotesSession> session_;
};

// Keys of a secret map, sorted.
QStringList keysOf(const SecretMap& map);

// A service for the whole suite, with the data folder and error log of the test process set up.
class SessionTest : public ::testing::Test {
protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static TestService& service() { return *service_; }
  static QUrl serviceUrl() { return service_->baseUrl(); }
  // A user name no other test uses, so every test has an account of its own.
  static QString freshUser();

private:
  static TestService* service_;
};

} // namespace velmo::test
