/*
 * Runs complete sign-ins over loopback sockets, with a fake token endpoint and a coroutine in
 * place of the browser. VelmoIdLogin hands its authorization URL to a callback; the callback reads
 * redirect_uri and state from it, starts a request to that address and returns. When the login
 * accepts the callback, it posts the code to the token endpoint, and runSignIn turns the result or
 * the exception into one value to compare. The browser task must be kept outside the callback and
 * waited for after the sign-in, since its answer may arrive later than the outcome.
 */
#include "core/auth/form_query.h"
#include "core/auth/http_request_head.h"
#include "core/auth/login_exception.h"
#include "core/auth/velmo_id_login.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <variant>

using namespace std::chrono_literals;

namespace velmo {
namespace {

// Sockets, timers and the event loop need a QCoreApplication, so one is created before the first
// test and destroyed after the last, while main is still running.
class QtApp : public testing::Environment {
public:
  void SetUp() override {
    // QCoreApplication keeps references to argc and argv for its whole life, so they must outlive
    // SetUp.
    static int argc = 1;
    static char name[] = "velmo_id_login_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

private:
  std::unique_ptr<QCoreApplication> app_;
};
// Initialising this constant registers the environment before RUN_ALL_TESTS starts. GoogleTest
// takes ownership of the object, so nothing here deletes it.
const testing::Environment* const kQtApp = testing::AddGlobalTestEnvironment(new QtApp);

// A stand-in for the provider's token endpoint: answers every POST with a fixed status and body and keeps the
// last request body.
class FakeTokenEndpoint : public QObject {
public:
  FakeTokenEndpoint(int status, QByteArray body, QByteArray contentType = "application/json")
      : status_(status), body_(std::move(body)), contentType_(std::move(contentType)) {
    // Port 0 lets the system pick a free port; issuer() reads the chosen one back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      // Several connections may be waiting when the slot runs, so it takes them until
      // nextPendingConnection returns null.
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
      }
    });
  }
  QString issuer() const { return QStringLiteral("http://127.0.0.1:%1/oidc").arg(server_.serverPort()); }
  const QByteArray& requestLine() const { return requestLine_; }
  const QByteArray& requestBody() const { return requestBody_; }
  const QByteArray& contentType() const { return requestContentType_; }

private:
  // Called for each arriving chunk, and returns without answering until the whole request is
  // there. All connections share buffer_, so requests have to come one after another.
  void read(QTcpSocket* socket) {
    buffer_ += socket->readAll();
    const HttpRequestHead head = HttpRequestHead::parse(buffer_);
    if (head.state != HttpRequestHead::State::complete) return;
    const qsizetype length = head.contentLength().value_or(0);
    // The body may trail the head: with a head of 150 bytes and Content-Length 40, nothing is
    // answered before 190 bytes are in.
    if (buffer_.size() < head.size + length) return;
    requestLine_ = head.method + ' ' + head.target + ' ' + head.version;
    requestContentType_ = head.headers.value("content-type");
    requestBody_ = buffer_.mid(head.size, length);
    // The next request must start at the first byte of the buffer, or parse would see this one
    // again.
    buffer_.clear();
    socket->write("HTTP/1.1 " + QByteArray::number(status_) + " X\r\nContent-Type: " + contentType_ +
                  "\r\nContent-Length: " + QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
    // Closes only after the queued answer has been written, so the client still gets all of it.
    socket->disconnectFromHost();
  }

  QTcpServer server_;
  int status_;
  QByteArray body_;
  QByteArray contentType_;
  QByteArray buffer_;
  QByteArray requestLine_;
  QByteArray requestBody_;
  QByteArray requestContentType_;
};

// Sends raw bytes to the loopback listener the way a browser would and returns the whole answer.
QCoro::Task<QByteArray> rawRequest(quint16 port, QByteArray request) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  // The state passes through lookup and connecting before it settles. A refused connection falls
  // back to UnconnectedState and ends the loop too; five seconds without any change breaks out.
  while (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState) {
    if (!co_await qCoro(&socket, &QAbstractSocket::stateChanged, 5s)) break;
  }
  // A fixed text instead of an exception lets a test compare a closed listener like any other
  // answer.
  if (socket.state() != QAbstractSocket::ConnectedState) co_return QByteArray("no connection");
  socket.write(request);
  // If the socket has already closed, disconnected will not fire again and the wait would last the
  // full five seconds.
  if (socket.state() == QAbstractSocket::ConnectedState) {
    co_await qCoro(&socket, &QTcpSocket::disconnected, 5s);
  }
  // The server closing the connection marks the end of the answer; bytes already received can
  // still be read after that.
  co_return socket.readAll();
}

QByteArray statusLine(const QByteArray& response) {
  return response.left(response.indexOf("\r\n"));
}

using Outcome = std::variant<QString, LoginException>;

// Catches LoginException only; any other exception leaves the helper and fails the test.
Outcome runSignIn(VelmoIdLogin& login) {
  try {
    return test::awaitTask(login.signIn());
  } catch (const LoginException& e) {
    return e;
  }
}

// Success is written as text too, so a sign-in that wrongly succeeds shows its token in the failed
// comparison instead of throwing from std::get.
QString expectFailure(const Outcome& outcome) {
  if (const auto* e = std::get_if<LoginException>(&outcome)) return e->code + QLatin1Char('|') + e->detail;
  return QStringLiteral("token ") + std::get<QString>(outcome);
}

TEST(VelmoIdLogin, AnIssuerOnAnotherMachineIsReachedOverHttpsOnly) {
  // The token answer decides who signs in; over plain http from another machine anyone on the way could change it.
  struct Case {
    QString issuer;
    QString outcome;
  };
  // 127.0.0.1.example.org merely begins like the loopback address, so a prefix check on the host
  // would let it through.
  const Case cases[] = {
      {QStringLiteral("http://id.example.org/oidc"), QStringLiteral("exchange|insecure issuer")},
      {QStringLiteral("http://192.168.1.5:8787/oidc"), QStringLiteral("exchange|insecure issuer")},
      {QStringLiteral("http://127.0.0.1.example.org/oidc"), QStringLiteral("exchange|insecure issuer")},
      {QStringLiteral("ftp://id.example.org/oidc"), QStringLiteral("exchange|insecure issuer")},
      {QStringLiteral("https://id.example.org/oidc"), QStringLiteral("cancelled|browser")},
      {QStringLiteral("http://127.0.0.1:8787/oidc"), QStringLiteral("cancelled|browser")},
      {QStringLiteral("http://localhost:8787/oidc"), QStringLiteral("cancelled|browser")},
      {QStringLiteral("http://[::1]:8787/oidc"), QStringLiteral("cancelled|browser")},
  };
  for (const Case& c : cases) {
    bool opened = false;
    // Refusing to open the browser ends an accepted issuer at cancelled|browser, so no row gets as
    // far as a token request.
    VelmoIdLogin login(c.issuer, QStringLiteral("velmonotes"), [&opened](const QUrl&) {
      opened = true;
      return false;
    });
    EXPECT_EQ(expectFailure(runSignIn(login)), c.outcome) << c.issuer.toStdString();
    // An insecure issuer has to be refused before the browser is opened, not after.
    EXPECT_EQ(opened, c.outcome.startsWith(QLatin1String("cancelled"))) << c.issuer.toStdString();
  }
}

// successPage follows the callback, not the final outcome: the page is a success unless the query
// carries error, even in rows where the token exchange then fails.
struct CallbackCase {
  const char* name;
  QString callbackQuery; // "$S" stands for the state that was sent
  int tokenStatus;
  QByteArray tokenBody;
  QString expected; // "token X" or "code|detail"
  bool successPage;
};

class SignInCallbackTest : public testing::TestWithParam<CallbackCase> {};

TEST_P(SignInCallbackTest, EndsAsTheAnswerSays) {
  const CallbackCase& c = GetParam();
  FakeTokenEndpoint endpoint(c.tokenStatus, c.tokenBody);
  QUrl authorizationUrl;
  QByteArray page;
  int broughtToFront = 0;
  // Lives outside the callback so that the test can wait for the task once the sign-in has ended.
  std::optional<QCoro::Task<>> browser;
  VelmoIdLogin login(
      endpoint.issuer(), QStringLiteral("velmonotes"),
      [&](const QUrl& url) {
        authorizationUrl = url;
        // The query is taken still encoded because formDecode does the unescaping; decoding it
        // earlier would let an escaped & split a value.
        const FormFields query = formDecode(url.query(QUrl::FullyEncoded));
        const QUrl redirect(*formValue(query, QStringLiteral("redirect_uri")));
        QString answer = c.callbackQuery;
        answer.replace(QStringLiteral("$S"), *formValue(query, QStringLiteral("state")));
        // The lambda captures nothing and gets its data as parameters, because parameters are
        // copied into the coroutine frame, while captures would vanish with the temporary lambda
        // at the first suspension. page points to the test's local, which outlives the task.
        browser = [](quint16 port, QByteArray target, QByteArray* page) -> QCoro::Task<> {
          *page = co_await rawRequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        }(redirect.port(), "/callback?" + answer.toUtf8(), &page);
        return true;
      },
      [&] { ++broughtToFront; });

  const Outcome outcome = runSignIn(login);
  EXPECT_EQ(expectFailure(outcome), c.expected);
  ASSERT_TRUE(browser.has_value());
  // page is filled only when the browser task has finished, so the checks below have to come after
  // this wait.
  QCoro::waitFor(*browser);
  EXPECT_EQ(statusLine(page), "HTTP/1.1 200 OK");
  EXPECT_TRUE(page.contains("Content-Type: text/html; charset=utf-8"));
  const QByteArray heading = c.successPage ? QStringLiteral("<h1>Вход выполнен · Signed in</h1>").toUtf8()
                                           : QStringLiteral("<h1>Вход отменён · Sign-in cancelled</h1>").toUtf8();
  EXPECT_TRUE(page.contains(heading)) << page.toStdString();
  // The window comes forward once per answered callback, for success and failure alike.
  EXPECT_EQ(broughtToFront, 1);
}

// access_denied counts as the user cancelling, while other provider errors become exchange with
// the error code as detail, leaving error_description out. A rejected token request reports the
// response body as it came. An id_token that is a number is treated like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInCallbackTest,
    testing::Values(
        CallbackCase{"code", "code=c1&state=$S", 200, R"({"id_token":"the.id.token","access_token":"a"})",
                     "token the.id.token", true},
        CallbackCase{"access_denied", "error=access_denied&state=$S", 200, "{}", "cancelled|access_denied", false},
        CallbackCase{"other_error", "error=server_error&error_description=went+wrong&state=$S", 200, "{}",
                     "exchange|server_error", false},
        CallbackCase{"no_code", "state=$S", 200, R"({"id_token":"x"})", "exchange|no code", true},
        CallbackCase{"token_rejected", "code=c1&state=$S", 400, R"({"error":"invalid_grant"})",
                     R"(exchange|{"error":"invalid_grant"})", true},
        CallbackCase{"token_missing", "code=c1&state=$S", 200, R"({"access_token":"a"})", "exchange|no id_token", true},
        CallbackCase{"token_not_text", "code=c1&state=$S", 200, R"({"id_token":7})", "exchange|no id_token", true}),
    [](const testing::TestParamInfo<CallbackCase>& info) { return std::string(info.param.name); });

TEST(VelmoIdLoginTest, AuthorizationUrlAndTokenRequestUseTheSameRedirectAndVerifier) {
  FakeTokenEndpoint endpoint(200, R"({"id_token":"t"})");
  QUrl authorizationUrl;
  std::optional<QCoro::Task<>> browser;
  VelmoIdLogin login(endpoint.issuer(), QStringLiteral("velmonotes"), [&](const QUrl& url) {
    authorizationUrl = url;
    const FormFields query = formDecode(url.query(QUrl::FullyEncoded));
    const QUrl redirect(*formValue(query, QStringLiteral("redirect_uri")));
    // the+code decodes to "the code" and must be encoded again for the token request, where the
    // test expects the+code once more.
    const QByteArray target = "/callback?code=the+code&state=" + formValue(query, QStringLiteral("state"))->toUtf8();
    browser = [](quint16 port, QByteArray target) -> QCoro::Task<> {
      co_await rawRequest(port, "GET " + target + " HTTP/1.1\r\n\r\n");
    }(redirect.port(), target);
    return true;
  });
  EXPECT_EQ(expectFailure(runSignIn(login)), QStringLiteral("token t"));
  QCoro::waitFor(*browser);

  const QString encoded = QString::fromLatin1(authorizationUrl.toEncoded());
  const FormFields query = formDecode(authorizationUrl.query(QUrl::FullyEncoded));
  // Stops the test here if the parameter count is off, before the optionals below are
  // dereferenced.
  ASSERT_EQ(query.size(), 7);
  const QString redirect = *formValue(query, QStringLiteral("redirect_uri"));
  const QString challenge = *formValue(query, QStringLiteral("code_challenge"));
  const QString state = *formValue(query, QStringLiteral("state"));
  EXPECT_TRUE(redirect.startsWith(QStringLiteral("http://127.0.0.1:")));
  EXPECT_TRUE(redirect.endsWith(QStringLiteral("/callback")));
  EXPECT_GT(QUrl(redirect).port(), 0);
  // A SHA-256 digest has 32 bytes, and 256 bits at 6 per character give 43 base64url characters
  // without padding. In the same way the 22 characters of the state match 16 bytes.
  EXPECT_EQ(challenge.size(), 43);
  EXPECT_EQ(state.size(), 22);
  // Comparing the whole string fixes the order and the escaping of the parameters as well as their
  // values.
  EXPECT_EQ(encoded, endpoint.issuer() + QStringLiteral("/auth?client_id=velmonotes&redirect_uri=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(redirect)) +
                         QStringLiteral("&response_type=code&scope=openid+profile&code_challenge=") + challenge +
                         QStringLiteral("&code_challenge_method=S256&state=") + state);

  // The endpoint path is the issuer's own path, /oidc, with /token appended.
  EXPECT_EQ(endpoint.requestLine(), "POST /oidc/token HTTP/1.1");
  EXPECT_EQ(endpoint.contentType(), "application/x-www-form-urlencoded");
  const FormFields token = formDecode(QString::fromLatin1(endpoint.requestBody()));
  ASSERT_EQ(token.size(), 5);
  const QString verifier = *formValue(token, QStringLiteral("code_verifier"));
  EXPECT_EQ(verifier.size(), 43);
  EXPECT_EQ(endpoint.requestBody(),
            "grant_type=authorization_code&code=the+code&redirect_uri=" + QUrl::toPercentEncoding(redirect) +
                "&client_id=velmonotes&code_verifier=" + verifier.toLatin1());
  // This is the S256 rule of PKCE: the challenge sent through the browser is the unpadded
  // base64url SHA-256 of the verifier, which appears only in the token request.
  EXPECT_EQ(challenge,
            QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
}

TEST(VelmoIdLoginTest, StrayRequestsAndCallbacksWithoutTheStateAreRefusedWithoutEndingTheWait) {
  FakeTokenEndpoint endpoint(200, R"({"id_token":"t"})");
  QList<QByteArray> answers;
  std::optional<QCoro::Task<>> browser;
  VelmoIdLogin login(endpoint.issuer(), QStringLiteral("velmonotes"), [&](const QUrl& url) {
    const FormFields query = formDecode(url.query(QUrl::FullyEncoded));
    const quint16 port = QUrl(*formValue(query, QStringLiteral("redirect_uri"))).port();
    const QByteArray callback =
        "GET /callback?code=c&state=" + formValue(query, QStringLiteral("state"))->toUtf8() + " HTTP/1.1\r\n\r\n";
    // Each request is awaited before the next is sent, so the answers list keeps the order of the
    // requests. The real callback comes last, twice: the first copy completes the wait and gets
    // 200, the second finds it already answered and gets 404.
    browser = [](quint16 port, QByteArray callback, QList<QByteArray>* answers) -> QCoro::Task<> {
      for (const QByteArray& request :
           {QByteArray("GET /favicon.ico HTTP/1.1\r\nHost: x\r\n\r\n"), QByteArray("this is not http\r\n\r\n"),
            QByteArray("POST /callback?code=c HTTP/1.1\r\nContent-Length: 0\r\n\r\n"),
            // Callbacks that any local program could send: without the state sent to the provider, or with
            // another one. They must not end (or fail) the sign-in.
            QByteArray("GET /callback?code=c HTTP/1.1\r\n\r\n"),
            QByteArray("GET /callback?code=c&state=forged HTTP/1.1\r\n\r\n"),
            QByteArray("GET /callback?error=access_denied&state=forged HTTP/1.1\r\n\r\n"), callback, callback}) {
        answers->append(statusLine(co_await rawRequest(port, request)));
      }
    }(port, callback, &answers);
    return true;
  });
  EXPECT_EQ(expectFailure(runSignIn(login)), QStringLiteral("token t"));
  // The sign-in may return before the repeated callback has been answered, so the list is complete
  // only after this wait.
  QCoro::waitFor(*browser);
  EXPECT_EQ(answers, (QList<QByteArray>{"HTTP/1.1 404 Not Found", "HTTP/1.1 400 Bad Request", "HTTP/1.1 404 Not Found",
                                        "HTTP/1.1 400 Bad Request", "HTTP/1.1 400 Bad Request",
                                        "HTTP/1.1 400 Bad Request", "HTTP/1.1 200 OK", "HTTP/1.1 404 Not Found"}));
}

// The issuer only has to pass the loopback check; the sign-in ends before anything is sent to it.
TEST(VelmoIdLoginTest, BrowserThatDoesNotOpenCancels) {
  VelmoIdLogin login(QStringLiteral("http://127.0.0.1:9/oidc"), QStringLiteral("velmonotes"),
                     [](const QUrl&) { return false; });
  EXPECT_EQ(expectFailure(runSignIn(login)), QStringLiteral("cancelled|browser"));
}

TEST(VelmoIdLoginTest, NoAnswerTimesOutAndTheListenerClosesTwoSecondsLater) {
  quint16 port = 0;
  int broughtToFront = 0;
  VelmoIdLogin login(
      QStringLiteral("http://127.0.0.1:9/oidc"), QStringLiteral("velmonotes"),
      [&](const QUrl& url) {
        // Kept for the requests sent after the sign-in has ended.
        port = QUrl(*formValue(formDecode(url.query(QUrl::FullyEncoded)), QStringLiteral("redirect_uri"))).port();
        return true;
      },
      [&] { ++broughtToFront; });
  // Set before signIn so that the test need not sit through the normal waiting time.
  login.setAnswerWait(150ms);
  EXPECT_EQ(expectFailure(runSignIn(login)), QStringLiteral("cancelled|timeout"));
  // Without an answer from the browser the window is left where it is.
  EXPECT_EQ(broughtToFront, 0);

  // Right after the timeout the listener still accepts connections and answers them.
  EXPECT_EQ(statusLine(QCoro::waitFor(rawRequest(port, "GET /x HTTP/1.1\r\n\r\n"))), "HTTP/1.1 404 Not Found");
  // The extra 300 ms leave room for the closing timer to fire late.
  QCoro::waitFor(QCoro::sleepFor(VelmoIdLogin::kCloseDelay + 300ms));
  EXPECT_EQ(QCoro::waitFor(rawRequest(port, "GET /x HTTP/1.1\r\n\r\n")), "no connection");
}

TEST(VelmoIdLoginTest, UnreachableTokenEndpointIsANetworkFailure) {
  // Listening and closing again yields a port that was just free, so the token request meets a
  // refused connection.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost, 0);
  const QString issuer = QStringLiteral("http://127.0.0.1:%1/oidc").arg(closed.serverPort());
  closed.close();
  std::optional<QCoro::Task<>> browser;
  VelmoIdLogin login(issuer, QStringLiteral("velmonotes"), [&](const QUrl& url) {
    const FormFields query = formDecode(url.query(QUrl::FullyEncoded));
    const quint16 port = QUrl(*formValue(query, QStringLiteral("redirect_uri"))).port();
    // then drops the answer, which turns the task into the Task<> that browser can hold.
    browser = rawRequest(port, "GET /callback?code=c&state=" + formValue(query, QStringLiteral("state"))->toUtf8() +
                                   " HTTP/1.1\r\n\r\n")
                  .then([](const QByteArray&) {});
    return true;
  });
  const Outcome outcome = runSignIn(login);
  ASSERT_TRUE(std::holds_alternative<LoginException>(outcome));
  EXPECT_EQ(std::get<LoginException>(outcome).code, QStringLiteral("network"));
  // Only presence is checked, as the wording of a network error can differ between systems.
  EXPECT_FALSE(std::get<LoginException>(outcome).detail.isEmpty());
  QCoro::waitFor(*browser);
}

// what() joins both parts into one line, so a log shows the code and the detail together.
TEST(LoginExceptionTest, TextForm) {
  EXPECT_STREQ(LoginException(QStringLiteral("cancelled"), QStringLiteral("timeout")).what(),
               "LoginException(cancelled): timeout");
}

} // namespace
} // namespace velmo
