/*
 * Performs the sign-in as a chain of coroutines: signIn() creates the one-time values and the
 * listener, waitForBrowser() opens the authorization URL and suspends until the redirect arrives,
 * and redeem() trades the code for the identity token. Only the hash of the verifier passes
 * through the browser; the verifier itself goes out with the token request, so a code alone cannot
 * be redeemed. The redirect URI, port included, has to be the same in both requests, which is why
 * it is built once and passed along.
 */
#include "core/auth/velmo_id_login.h"

#include "core/auth/form_query.h"
#include "core/auth/login_exception.h"
#include "core/auth/loopback_listener.h"
#include "core/crypto/crypto_helpers.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <utility>

namespace velmo {
namespace {

// Made afresh for every attempt and never stored.
struct Pkce {
  // Members are initialised in declaration order, so the verifier has to stay above the challenge
  // computed from it. 32 bytes give 43 characters, the shortest verifier PKCE allows.
  QString verifier = b64url(randomBytes(32));
  QString challenge = b64url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
  QString state = b64url(randomBytes(16));
};

// Runs `action` when the scope ends, however it ends (return or exception).
template <typename F> class OnExit {
public:
  explicit OnExit(F action) : action_(std::move(action)) {}
  // A copy would run the action a second time.
  OnExit(const OnExit&) = delete;
  OnExit& operator=(const OnExit&) = delete;
  ~OnExit() { action_(); }

private:
  F action_;
};

bool isTimeout(QNetworkReply::NetworkError error) {
  // Qt can report an expired transfer timeout as a cancelled operation, so both codes count.
  return error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError;
}

QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
  QByteArray charset = "utf-8";
  for (const QByteArray& parameter : contentType.split(';')) {
    const QByteArray trimmed = parameter.trimmed();
    // 8 is the length of "charset=". The value may be quoted: charset="ISO-8859-1" gives
    // ISO-8859-1. If the parameter is repeated, the last one wins.
    if (trimmed.toLower().startsWith("charset=")) charset = trimmed.mid(8).trimmed().replace('"', "");
  }
  QStringDecoder decoder(charset.constData());
  // An unknown charset name falls back to UTF-8, so an error body still gives some text.
  if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
  return decoder.decode(body);
}

// The token answer decides who signs in: over plain http from another machine anyone on the way could read the
// code or change the answer, so such an issuer is reached over https only.
bool isReachedSafely(const QUrl& issuer) {
  if (issuer.scheme() == QLatin1String("https")) return true;
  if (issuer.scheme() != QLatin1String("http")) return false;
  return issuer.host() == QLatin1String("localhost") || QHostAddress(issuer.host()).isLoopback();
}

} // namespace

VelmoIdLogin::VelmoIdLogin(QString issuer, QString clientId, OpenBrowser openBrowser, BringToFront bringToFront,
                           QObject* parent)
    : QObject(parent), issuer_(std::move(issuer)), clientId_(std::move(clientId)), openBrowser_(std::move(openBrowser)),
      bringToFront_(std::move(bringToFront)), client_(new QNetworkAccessManager(this)) {}

VelmoIdLogin::~VelmoIdLogin() = default;

QCoro::Task<QString> VelmoIdLogin::signIn() {
  // Checked first, so a refused issuer leaves no listener behind and no browser opened.
  if (!isReachedSafely(QUrl(issuer_)))
    throw LoginException(QStringLiteral("exchange"), QStringLiteral("insecure issuer"));
  const Pkce pkce;
  // The pointer turns null if the listener is destroyed while this coroutine is suspended.
  QPointer<LoopbackListener> listener = new LoopbackListener(pkce.state, this);
  // The listener outlives the attempt by a moment so that the browser still receives its page.
  const OnExit closeListener([listener] {
    if (listener) listener->closeAfter(kCloseDelay);
  });
  listener->listen();
  const QString redirectUri = QStringLiteral("http://127.0.0.1:%1/callback").arg(listener->port());

  const QByteArray query = formEncode({{QStringLiteral("client_id"), clientId_},
                                       {QStringLiteral("redirect_uri"), redirectUri},
                                       {QStringLiteral("response_type"), QStringLiteral("code")},
                                       {QStringLiteral("scope"), QStringLiteral("openid profile")},
                                       {QStringLiteral("code_challenge"), pkce.challenge},
                                       {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
                                       {QStringLiteral("state"), pkce.state}});
  const QUrl authorizationUrl = QUrl::fromEncoded((issuer_ + QStringLiteral("/auth?")).toUtf8() + query);

  const QString callback = co_await waitForBrowser(listener, authorizationUrl);
  const qsizetype question = callback.indexOf(u'?');
  const FormFields answer = formDecode(question < 0 ? QStringView() : QStringView(callback).mid(question + 1));

  // The listener takes only an answer with this state; checked again here, where the answer is used.
  if (formValue(answer, QStringLiteral("state")) != pkce.state) throw LoginException(QStringLiteral("state"), {});
  // Tested before the code, so an answer that carries both still fails. "access_denied" becomes
  // "cancelled"; another value, such as "server_error", becomes "exchange" with that value as the
  // detail.
  if (const auto error = formValue(answer, QStringLiteral("error"))) {
    throw LoginException(
        *error == QLatin1String("access_denied") ? QStringLiteral("cancelled") : QStringLiteral("exchange"), *error);
  }
  const auto code = formValue(answer, QStringLiteral("code"));
  if (!code) throw LoginException(QStringLiteral("exchange"), QStringLiteral("no code"));
  // redeem() takes references; they stay valid because this frame, which owns the strings, is
  // suspended until it finishes.
  co_return co_await redeem(*code, redirectUri, pkce.verifier);
}

QCoro::Task<QString> VelmoIdLogin::waitForBrowser(LoopbackListener* listener, const QUrl& authorizationUrl) {
  const QPointer<LoopbackListener> guard = listener;
  if (!openBrowser_ || !openBrowser_(authorizationUrl)) {
    throw LoginException(QStringLiteral("cancelled"), QStringLiteral("browser"));
  }
  // If the answer came while the browser was being opened, the signal has already fired and
  // waiting for it would use up the whole answerWait_.
  if (guard && !guard->answer()) co_await qCoro(listener, &LoopbackListener::answered, answerWait_);
  // The outcome is read from the listener, not from the wait: no answer, or a listener that is
  // gone, is reported as a timeout.
  if (!guard || !guard->answer()) throw LoginException(QStringLiteral("cancelled"), QStringLiteral("timeout"));
  // Also runs when the redirect carries an error, since signIn() examines the answer only
  // afterwards.
  if (bringToFront_) bringToFront_();
  co_return *guard->answer();
}

QCoro::Task<QString> VelmoIdLogin::redeem(const QString& code, const QString& redirectUri, const QString& verifier) {
  QNetworkRequest request(QUrl(issuer_ + QStringLiteral("/token")));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
  const QByteArray body = formEncode({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                      {QStringLiteral("code"), code},
                                      {QStringLiteral("redirect_uri"), redirectUri},
                                      {QStringLiteral("client_id"), clientId_},
                                      {QStringLiteral("code_verifier"), verifier}});
  // Owned here so that the reply is deleted on the throwing paths too.
  std::unique_ptr<QNetworkReply> reply(client_->post(request, body));
  co_await reply.get();

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Without a status no HTTP response arrived, so the failure is "network" and not "exchange".
  if (!status.isValid()) {
    if (isTimeout(reply->error())) throw LoginException(QStringLiteral("network"), QStringLiteral("timeout"));
    throw LoginException(QStringLiteral("network"), reply->errorString());
  }
  const QByteArray responseBody = reply->readAll();
  if (status.toInt() != 200) {
    throw LoginException(QStringLiteral("exchange"),
                         decodeBody(responseBody, reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()));
  }
  const nlohmann::json json =
      nlohmann::json::parse(responseBody.constData(), responseBody.constData() + responseBody.size());
  // The order matters: contains() guards the lookup, because operator[] on a const object requires
  // an existing key, and is_string() guards the conversion below.
  if (!json.is_object() || !json.contains("id_token") || !json["id_token"].is_string()) {
    throw LoginException(QStringLiteral("exchange"), QStringLiteral("no id_token"));
  }
  co_return QString::fromStdString(json["id_token"].get<std::string>());
}

} // namespace velmo
