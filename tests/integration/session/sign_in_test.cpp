/*
 * Tests VelmoIdLogin on its own, without a session, against the service's identity provider, with
 * TestBrowser acting as the user. Each login is reduced to a short text, so success and failure
 * can be compared in the same way. Tests that look at the callback call finish() first, because
 * the login can end before the browser has read its page.
 */
#include "core/auth/form_query.h"
#include "core/auth/login_exception.h"
#include "core/auth/velmo_id_login.h"
#include "integration/session/session_fixture.h"
#include "integration/support/service_proxy.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <nlohmann/json.hpp>
#include <variant>

using namespace std::chrono_literals;

namespace velmo::test {
namespace {

// The parameter moves to the end and the others are kept: "code=a&state=b" with code set to
// "spent" becomes "state=b&code=spent".
QString replaceParam(const QUrl& url, const QString& name, const QString& value) {
  QUrlQuery query(url);
  query.removeAllQueryItems(name);
  query.addQueryItem(name, value);
  QUrl changed = url;
  changed.setQuery(query);
  return changed.toString();
}

// Gives "token " and the first three characters of the token, or "code|detail" for a
// LoginException. Other exceptions pass through and fail the test.
QString outcomeOf(VelmoIdLogin& login) {
  try {
    return QStringLiteral("token ") + awaitTask(login.signIn()).left(3);
  } catch (const LoginException& e) {
    return e.code + QLatin1Char('|') + e.detail;
  }
}

struct ProviderCase {
  const char* name;
  QString extraQuery;
  std::function<QString(const QString&)> rewriteQuery;
  std::function<QUrl(const QUrl&)> tamper;
  QString expected; // "token eyJ" (the JWT header) or "code|detail"; "exchange|{json}" compares the JSON error
  // Which page the browser ends on. It is separate from the outcome: a login can fail after the
  // success page was shown.
  bool successPage;
};

class ProviderSignInTest : public SessionTest, public testing::WithParamInterface<ProviderCase> {};

TEST_P(ProviderSignInTest, EndsAsTheProviderAnswers) {
  const ProviderCase& c = GetParam();
  TestBrowser browser;
  browser.extraQuery = c.extraQuery;
  browser.rewriteQuery = c.rewriteQuery;
  browser.tamper = c.tamper;
  VelmoIdLogin login(serviceUrl().toString() + QStringLiteral("/oidc"), QStringLiteral("velmonotes"),
                     [&](const QUrl& url) { return browser.open(url); });
  const QString outcome = outcomeOf(login);
  // The status and page checked below are filled in by the visit, so it has to be over.
  browser.finish();
  // Only "error" is compared, so the provider may send further fields. mid(9) cuts off
  // "exchange|", which is nine characters long. "exchange|invalid_request" has no brace and is
  // compared as a whole below.
  if (c.expected.startsWith(QStringLiteral("exchange|{"))) {
    ASSERT_TRUE(outcome.startsWith(QStringLiteral("exchange|{"))) << outcome.toStdString();
    const auto body = nlohmann::json::parse(outcome.mid(9).toStdString());
    EXPECT_EQ(body.at("error"), nlohmann::json::parse(c.expected.mid(9).toStdString()).at("error"));
  } else {
    EXPECT_EQ(outcome, c.expected);
  }
  // The listener answers 200 for a cancelled sign-in too; only the heading differs.
  EXPECT_EQ(browser.callbackStatus, 200);
  const QString heading =
      c.successPage ? QStringLiteral("Вход выполнен · Signed in") : QStringLiteral("Вход отменён · Sign-in cancelled");
  EXPECT_TRUE(QString::fromUtf8(browser.callbackPage).contains(heading));
}

// In "provider_refuses_request" the altered challenge method is turned down before any code is
// issued, so the browser gets the cancelled page. In "code_not_accepted" the callback still
// carries a code, so the success page appears, and the login fails only when "spent" is exchanged
// for a token.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProviderSignInTest,
    testing::Values(
        ProviderCase{"signs_in", {}, {}, {}, "token eyJ", true},
        ProviderCase{"user_cancels", QStringLiteral("&action=cancel"), {}, {}, "cancelled|access_denied", false},
        ProviderCase{"provider_refuses_request",
                     {},
                     [](const QString& query) {
                       return QString(query).replace(QStringLiteral("code_challenge_method=S256"),
                                                     QStringLiteral("code_challenge_method=plain"));
                     },
                     {},
                     "exchange|invalid_request",
                     false},
        ProviderCase{"code_not_accepted",
                     {},
                     {},
                     [](const QUrl& url) { return QUrl(replaceParam(url, QStringLiteral("code"), "spent")); },
                     R"(exchange|{"error":"invalid_grant"})",
                     true}),
    [](const testing::TestParamInfo<ProviderCase>& info) { return std::string(info.param.name); });

TEST_F(SessionTest, TokenRequestCarriesTheExactRedirectAndTheListenerRefusesEverythingAfterwards) {
  // Placed in between to record the token request, which the login sends itself and the browser
  // never sees.
  ServiceProxy proxy(service().port());
  TestBrowser browser;
  VelmoIdLogin login(proxy.baseUrl().toString() + QStringLiteral("/oidc"), QStringLiteral("velmonotes"),
                     [&](const QUrl& url) { return browser.open(url); });
  EXPECT_EQ(outcomeOf(login), QStringLiteral("token eyJ"));
  browser.finish();

  const auto authQuery = formDecode(browser.lastAuthorizationUrl.query(QUrl::FullyEncoded));
  const QString redirect = *formValue(authQuery, QStringLiteral("redirect_uri"));
  // Read from the redirect address, since the test cannot know the listener's port beforehand.
  const int port = QUrl(redirect).port();
  EXPECT_EQ(redirect, QStringLiteral("http://127.0.0.1:%1/callback").arg(port));
  EXPECT_EQ(browser.lastCallback.port(), port);

  const auto tokenRequests = proxy.requestsTo("POST", "/oidc/token");
  // Stops the test here if the count is wrong, as front() below needs an entry.
  ASSERT_EQ(tokenRequests.size(), 1u);
  const auto tokenForm = formDecode(QString::fromLatin1(tokenRequests.front().body));
  // OAuth requires the token request to repeat the redirect address of the authorisation request,
  // port included.
  EXPECT_EQ(formValue(tokenForm, QStringLiteral("redirect_uri")), redirect);
  EXPECT_EQ(formValue(tokenForm, QStringLiteral("client_id")), QStringLiteral("velmonotes"));

  // Within the two seconds the listener stays open, a reload and any other path get 404.
  QNetworkAccessManager network;
  for (const QUrl& url : {browser.lastCallback, QUrl(QStringLiteral("http://127.0.0.1:%1/favicon.ico").arg(port))}) {
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    // awaitTask() needs a task, so a small coroutine waits for the reply. The unique_ptr keeps
    // ownership and outlives the wait.
    awaitTask([](QNetworkReply* r) -> QCoro::Task<> { co_await r; }(reply.get()));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404) << url.toString().toStdString();
  }
}

TEST_F(SessionTest, NoAnswerFromTheBrowserTimesOut) {
  TestBrowser browser;
  browser.answers = false;
  VelmoIdLogin login(serviceUrl().toString() + QStringLiteral("/oidc"), QStringLiteral("velmonotes"),
                     [&](const QUrl& url) { return browser.open(url); });
  // Must be set before signIn() starts; it keeps the test short.
  login.setAnswerWait(200ms);
  // The code is the same as when the user cancels; only the detail tells the two apart.
  EXPECT_EQ(outcomeOf(login), QStringLiteral("cancelled|timeout"));
}

} // namespace
} // namespace velmo::test
