#include "core/api/notes_api.h"

#include "core/api/api_exception.h"
#include "core/api/json_fields.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <qcoro/qcoronetworkreply.h>
#include <stdexcept>

namespace velmo {

namespace {

const QString kApiPrefix = QStringLiteral("/api/v1");
const QString kSignInPath = QStringLiteral("/auth/velmoid");

// Errors of the connection itself (refused, reset, host not found, closed early, proxy trouble, too many
// redirects). A failed TLS handshake is deliberately not among them: it is not an outage and must not read as
// "offline".
bool isTransportError(QNetworkReply::NetworkError error) {
  if (error == QNetworkReply::NoError || error == QNetworkReply::SslHandshakeFailedError) return false;
  const int code = static_cast<int>(error);
  return (code >= 1 && code <= 99) || (code >= 101 && code <= 199) || error == QNetworkReply::ProtocolFailure ||
         error == QNetworkReply::ProtocolUnknownError;
}

QByteArray compact(const NotesApi::Json& json) {
  return QByteArray::fromStdString(json.dump());
}

const NotesApi::Json& requireBody(const std::optional<NotesApi::Json>& body, std::string_view what) {
  if (!body) json_fields::fail(what, "a JSON body, not an empty answer");
  return *body;
}

// A success answer whose body does not read (not JSON, not UTF-8, the wrong shape) is the service's fault: it
// reaches callers as the client's one exception type, never as a JSON library exception. Status 0: the HTTP status
// said success, so it tells nothing here.
template <typename Read> auto readAnswer(Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const NotesApi::Json::exception& e) {
    throw ApiException(QStringLiteral("BAD_RESPONSE"), QString::fromUtf8(e.what()), 0);
  }
}

// The wait a refusal asks for: delta-seconds, capped; an HTTP date (which would trust the clocks to agree) counts as
// the longest wait.
std::optional<std::chrono::seconds> retryAfterOf(const QNetworkReply& reply) {
  if (!reply.hasRawHeader("Retry-After")) return std::nullopt;
  bool number = false;
  const qint64 seconds = reply.rawHeader("Retry-After").trimmed().toLongLong(&number);
  if (!number) return NotesApi::kLongestRetryAfter;
  return std::chrono::seconds(std::clamp<qint64>(seconds, 0, NotesApi::kLongestRetryAfter.count()));
}

} // namespace

NotesApi::NotesApi(QUrl baseUrl) : baseUrl_(std::move(baseUrl)), client_(std::make_unique<QNetworkAccessManager>()) {
  // The bearer token goes with every request, so a redirect may only lead within the service's own origin.
  client_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

NotesApi::~NotesApi() = default;

QUrl NotesApi::wsUri() const {
  QUrl url = baseUrl_;
  url.setScheme(baseUrl_.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  url.setPath(kApiPrefix + QStringLiteral("/ws"));
  url.setFragment(QString());
  return url;
}

NotesApi::Request NotesApi::makeRequest(const char* method, QString path, std::optional<Json> body,
                                        std::optional<QByteArray> bytes, std::optional<Query> query) {
  // Built here rather than brace-initialised at the call sites: GCC 12 mis-compiles aggregate initialisation
  // inside a co_await expression.
  return Request{QByteArray(method), std::move(path), std::move(body), std::move(bytes), std::move(query)};
}

QUrl NotesApi::urlFor(const QString& path, const std::optional<Query>& query) const {
  QUrl url = baseUrl_;
  url.setPath(kApiPrefix + path);
  if (query) {
    QUrlQuery items;
    for (auto it = query->cbegin(); it != query->cend(); ++it)
      items.addQueryItem(it.key(), it.value());
    url.setQuery(items);
  }
  return url;
}

void NotesApi::failWithStatus(const QString& path, int status, const QByteArray& body,
                              std::optional<std::chrono::seconds> retryAfter) const {
  QString code = QStringLiteral("INTERNAL");
  QString message = QStringLiteral("HTTP ") + QString::number(status);
  try {
    const Json parsed = Json::parse(body.constBegin(), body.constEnd());
    const Json& error = parsed.is_object() ? json_fields::member(parsed, "error") : parsed;
    if (error.is_object()) {
      if (const Json& c = json_fields::member(error, "code"); c.is_string())
        code = QString::fromStdString(c.get<std::string>());
      if (const Json& m = json_fields::member(error, "message"); m.is_string())
        message = QString::fromStdString(m.get<std::string>());
    }
  } catch (const Json::exception&) {
    // Not JSON (an HTML error page from a proxy, say): the defaults stand.
  }
  if (status == 401 && path != kSignInPath && onUnauthorized_) {
    const auto callback = onUnauthorized_; // the callback may replace itself
    callback();
  }
  throw ApiException(code, message, status, retryAfter);
}

QCoro::Task<QByteArray> NotesApi::sendRaw(Request request, qint64 maxBytes) {
  QNetworkRequest http(urlFor(request.path, request.query));
  http.setMaximumRedirectsAllowed(kMaxRedirects);
  http.setRawHeader("Accept", "application/json");
  if (token_) http.setRawHeader("Authorization", "Bearer " + token_->toUtf8());

  QByteArray payload;
  const bool hasPayload = request.bytes || request.body;
  if (request.bytes) {
    http.setRawHeader("Content-Type", "application/octet-stream");
    payload = *request.bytes;
  } else if (request.body) {
    http.setRawHeader("Content-Type", "application/json; charset=utf-8");
    payload = compact(*request.body);
  }

  QNetworkReply* reply = hasPayload ? client_->sendCustomRequest(http, request.method, payload)
                                    : client_->sendCustomRequest(http, request.method);
  const auto release = qScopeGuard([guarded = QPointer<QNetworkReply>(reply)] {
    if (guarded) guarded->deleteLater();
  });

  // The wait for the response to start is limited, and so is every silence after it: a body that stalls would
  // otherwise hold this call, and every sync run after it, for good. A body over the cap is cut off as it comes.
  enum class Cut { none, timeout, tooLarge } cut = Cut::none;
  QByteArray body;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  const auto abortWith = [&cut, reply](Cut why) {
    if (cut != Cut::none) return;
    cut = why;
    // Queued: aborting finishes the reply, which resumes this coroutine and destroys the timer; that must not
    // happen inside the timer's own signal.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
  };
  QObject::connect(&watchdog, &QTimer::timeout, reply, [abortWith] { abortWith(Cut::timeout); });
  const auto stillReading = [&watchdog, this] { watchdog.start(readIdleLimit_); };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &watchdog, [reply, stillReading, abortWith, maxBytes] {
    bool known = false;
    const qint64 declared = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && declared > maxBytes)
      abortWith(Cut::tooLarge);
    else
      stillReading();
  });
  // Read as it arrives, so the size is known however the body is framed (the client also holds back the
  // connection until what it has buffered is read).
  QObject::connect(reply, &QIODevice::readyRead, &watchdog, [reply, &body, stillReading, abortWith, maxBytes] {
    body += reply->readAll();
    if (body.size() > maxBytes)
      abortWith(Cut::tooLarge);
    else
      stillReading();
  });
  watchdog.start(responseStartLimit_);

  co_await reply;
  watchdog.stop();

  if (cut == Cut::timeout) throw ApiException(QStringLiteral("NETWORK"), QStringLiteral("timeout"), 0);
  if (cut == Cut::tooLarge)
    throw ApiException(QStringLiteral("RESPONSE_TOO_LARGE"),
                       QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes), 0);
  const QNetworkReply::NetworkError error = reply->error();
  if (isTransportError(error)) throw ApiException(QStringLiteral("NETWORK"), reply->errorString(), 0);

  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!statusAttribute.isValid()) {
    // No HTTP answer and not a transport failure (a TLS handshake refused, for one): passed on as it is.
    throw std::runtime_error(reply->errorString().toStdString());
  }
  const int status = statusAttribute.toInt();
  body += reply->readAll();
  if (status >= 400) failWithStatus(request.path, status, body, retryAfterOf(*reply));
  co_return body;
}

QCoro::Task<std::optional<NotesApi::Json>> NotesApi::send(Request request) {
  const QByteArray body = co_await sendRaw(std::move(request));
  if (body.isEmpty()) co_return std::nullopt;
  // nlohmann's parser rejects malformed UTF-8, so this is the strict decode as well.
  co_return readAnswer([&] { return Json::parse(body.constBegin(), body.constEnd()); });
}

QCoro::Task<AuthResult> NotesApi::authWithVelmoId(QString deviceName, QString idToken, QString publicKey,
                                                  QString platform) {
  Json device = Json::object();
  device["name"] = deviceName.toStdString();
  device["platform"] = platform.toStdString();
  device["publicKey"] = publicKey.toStdString();
  Json body = Json::object();
  body["idToken"] = idToken.toStdString();
  body["device"] = std::move(device);
  const auto answer = co_await send(makeRequest("POST", kSignInPath, std::move(body), {}, {}));
  co_return readAnswer([&] { return AuthResult::fromJson(requireBody(answer, "sign-in response")); });
}

QCoro::Task<> NotesApi::signOut() {
  co_await send(makeRequest("POST", QStringLiteral("/auth/signout"), {}, {}, {}));
}

QCoro::Task<std::optional<VaultInfo>> NotesApi::vault() {
  std::optional<Json> answer;
  try {
    answer = co_await send(makeRequest("GET", QStringLiteral("/vault"), {}, {}, {}));
  } catch (const ApiException& e) {
    if (e.code() != QLatin1String("VAULT_NOT_FOUND")) throw;
    co_return std::nullopt;
  }
  co_return readAnswer([&] { return VaultInfo::fromJson(requireBody(answer, "vault record")); });
}

QCoro::Task<VaultInfo> NotesApi::putVault(std::int64_t baseVersion, QString salt, QString wrappedKey) {
  Json body = Json::object();
  body["salt"] = salt.toStdString();
  body["kdf"] = Json::parse(KdfParams::standard().toJson().dump());
  body["wrappedKey"] = wrappedKey.toStdString();
  body["baseVersion"] = baseVersion;
  const auto answer = co_await send(makeRequest("PUT", QStringLiteral("/vault"), std::move(body), {}, {}));
  co_return readAnswer([&] { return VaultInfo::fromJson(requireBody(answer, "vault record")); });
}

QCoro::Task<PullResult> NotesApi::pull(std::int64_t since) {
  Query query;
  query.insert(QStringLiteral("since"), QString::number(since));
  const auto answer = co_await send(makeRequest("GET", QStringLiteral("/sync"), {}, {}, std::move(query)));
  co_return readAnswer([&] { return PullResult::fromJson(requireBody(answer, "pull page")); });
}

QCoro::Task<std::vector<PushOutcome>> NotesApi::push(Json changes) {
  Json body = Json::object();
  body["changes"] = std::move(changes);
  const auto answer = co_await send(makeRequest("POST", QStringLiteral("/sync/push"), std::move(body), {}, {}));
  co_return readAnswer([&] {
    const Json& results = json_fields::array(
        json_fields::member(json_fields::object(requireBody(answer, "push response"), "push response"), "results"),
        "results");
    std::vector<PushOutcome> outcomes;
    outcomes.reserve(results.size());
    for (const Json& result : results)
      outcomes.push_back(PushOutcome::fromJson(result));
    return outcomes;
  });
}

QCoro::Task<> NotesApi::putBlob(QString id, QByteArray sealed) {
  co_await send(makeRequest("PUT", QStringLiteral("/blobs/") + id, {}, std::move(sealed), {}));
}

QCoro::Task<QByteArray> NotesApi::getBlob(QString id) {
  co_return co_await sendRaw(makeRequest("GET", QStringLiteral("/blobs/") + id, {}, {}, {}), kMaxBlobResponseBytes);
}

QCoro::Task<std::vector<NotesDevice>> NotesApi::devices() {
  const auto answer = co_await send(makeRequest("GET", QStringLiteral("/devices"), {}, {}, {}));
  co_return readAnswer([&] {
    std::vector<NotesDevice> list;
    for (const Json& device : json_fields::array(requireBody(answer, "device list"), "device list"))
      list.push_back(NotesDevice::fromJson(device));
    return list;
  });
}

QCoro::Task<> NotesApi::removeDevice(QString id) {
  co_await send(makeRequest("DELETE", QStringLiteral("/devices/") + id, {}, {}, {}));
}

QCoro::Task<QString> NotesApi::createHandover(QString commitment) {
  Json body = Json::object();
  body["commitment"] = commitment.toStdString();
  const auto answer = co_await send(makeRequest("POST", QStringLiteral("/handover"), std::move(body), {}, {}));
  co_return readAnswer([&] {
    return json_fields::requireString(json_fields::object(requireBody(answer, "handover"), "handover"), "requestId");
  });
}

QCoro::Task<HandoverState> NotesApi::handoverState(QString requestId) {
  const auto answer = co_await send(makeRequest("GET", QStringLiteral("/handover/") + requestId, {}, {}, {}));
  co_return readAnswer([&] { return HandoverState::fromJson(requireBody(answer, "handover state")); });
}

QCoro::Task<std::vector<HandoverPending>> NotesApi::pendingHandovers() {
  const auto answer = co_await send(makeRequest("GET", QStringLiteral("/handover/pending"), {}, {}, {}));
  co_return readAnswer([&] {
    std::vector<HandoverPending> list;
    for (const Json& pending : json_fields::array(requireBody(answer, "pending handovers"), "pending handovers"))
      list.push_back(HandoverPending::fromJson(pending));
    return list;
  });
}

QCoro::Task<> NotesApi::answerHandover(QString requestId, QString approverPublicKey, QString approverNonce) {
  Json body = Json::object();
  body["approverPublicKey"] = approverPublicKey.toStdString();
  body["approverNonce"] = approverNonce.toStdString();
  co_await handoverStep(std::move(requestId), "/answer", std::move(body));
}

QCoro::Task<> NotesApi::revealHandover(QString requestId, QString requesterNonce) {
  Json body = Json::object();
  body["requesterNonce"] = requesterNonce.toStdString();
  co_await handoverStep(std::move(requestId), "/reveal", std::move(body));
}

QCoro::Task<> NotesApi::approveHandover(QString requestId, QString wrappedKey) {
  Json body = Json::object();
  body["wrappedKey"] = wrappedKey.toStdString();
  co_await handoverStep(std::move(requestId), "/approve", std::move(body));
}

QCoro::Task<> NotesApi::denyHandover(QString requestId) {
  co_await handoverStep(std::move(requestId), "/deny", Json::object());
}

QCoro::Task<> NotesApi::handoverStep(QString requestId, const char* step, Json body) {
  co_await send(
      makeRequest("POST", QStringLiteral("/handover/") + requestId + QLatin1String(step), std::move(body), {}, {}));
}

} // namespace velmo
