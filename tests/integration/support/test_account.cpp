/*
 * Signs a test user in without a real browser. A coroutine walks the OpenID Connect authorization
 * code flow with PKCE against the service's own /oidc paths and yields an ID token, which
 * fetchIdToken waits for on behalf of synchronous test code. signInDevice then trades that token
 * and a new public key for a session token and sets it on the API client, so the returned device
 * can make authorised calls.
 */
#include "integration/support/test_account.h"

#include "core/api/device_platform.h"
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/vault_crypto.h"
#include "support/await_task.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>
#include <stdexcept>

namespace velmo::test {

namespace {

// PKCE wants the URL-safe alphabet without padding: 32 random bytes become 43 characters, 16
// become 22.
QString urlSafe(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The parameters are taken by value so that they live in the coroutine across its suspensions.
QCoro::Task<QString> idTokenFlow(QUrl serviceUrl, QString userName) {
  QNetworkAccessManager browser;
  // Followed automatically, the redirect would lead to a port where nobody answers, and the code
  // in its address would not be read.
  browser.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

  const QString verifier = urlSafe(randomBytes(32));
  // The hash covers the verifier's text, not the 32 bytes behind it. The verifier itself is sent
  // only with the token request, where the service can match it to this challenge.
  const QString challenge = urlSafe(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
  const QString state = urlSafe(randomBytes(16));
  // Nothing listens here: the browser stops at the redirect and reads the code from its address.
  const QString redirectUri = QStringLiteral("http://127.0.0.1:9/callback");

  QUrl auth = serviceUrl;
  auth.setPath(QStringLiteral("/oidc/auth"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("client_id"), QStringLiteral("velmonotes"));
  query.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
  query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
  query.addQueryItem(QStringLiteral("scope"), QStringLiteral("openid profile"));
  query.addQueryItem(QStringLiteral("code_challenge"), challenge);
  query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
  query.addQueryItem(QStringLiteral("state"), state);
  // No login page is handled here: this one GET has to end in the redirect, and the hint is what
  // names the user.
  query.addQueryItem(QStringLiteral("login_hint"), userName);
  auth.setQuery(query);

  std::unique_ptr<QNetworkReply> answer(browser.get(QNetworkRequest(auth)));
  co_await answer.get();
  const QUrl location = answer->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
  const QUrlQuery back(location);
  const QString code = back.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  // An error answer or a missing redirect leaves the code empty, and a differing state means the
  // redirect does not belong to this request.
  if (code.isEmpty() || back.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state)
    throw std::runtime_error("identity provider gave no code: " + location.toString().toStdString());

  QUrl tokenUrl = serviceUrl;
  tokenUrl.setPath(QStringLiteral("/oidc/token"));
  QUrlQuery form;
  form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
  form.addQueryItem(QStringLiteral("code"), code);
  // Has to equal the address given in the first request, or the exchange is refused.
  form.addQueryItem(QStringLiteral("redirect_uri"), redirectUri);
  form.addQueryItem(QStringLiteral("client_id"), QStringLiteral("velmonotes"));
  form.addQueryItem(QStringLiteral("code_verifier"), verifier);
  QNetworkRequest tokenRequest(tokenUrl);
  tokenRequest.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
  const QByteArray formBody = form.toString(QUrl::FullyEncoded).toUtf8();
  std::unique_ptr<QNetworkReply> token(browser.post(tokenRequest, formBody));
  co_await token.get();
  const QByteArray body = token->readAll();
  // With exceptions off, a body that is not JSON parses to a discarded value, which fails
  // is_object below and so reaches the same error with the body in its text.
  const auto json = nlohmann::json::parse(body.toStdString(), nullptr, false);
  if (!json.is_object() || !json.contains("id_token") || !json["id_token"].is_string())
    throw std::runtime_error("token endpoint gave no id_token: " + body.toStdString());
  co_return QString::fromStdString(json["id_token"].get<std::string>());
}

} // namespace

QString fetchIdToken(const QUrl& serviceUrl, const QString& userName) {
  return awaitTask(idTokenFlow(serviceUrl, userName));
}

TestDevice signInDevice(const QUrl& serviceUrl, const QString& userName, const QString& deviceName) {
  TestDevice device;
  device.api = std::make_unique<NotesApi>(serviceUrl);
  const QString idToken = fetchIdToken(serviceUrl, userName);
  // Only the public half is kept, so this device can call the API but cannot open anything sealed
  // to its key.
  const QString publicKey = VaultCrypto::publicKeyOf(VaultCrypto::newDeviceKeyPair());
  device.auth = awaitTask(device.api->authWithVelmoId(deviceName, idToken, publicKey, devicePlatform()));
  device.api->setToken(device.auth.token);
  return device;
}

} // namespace velmo::test
