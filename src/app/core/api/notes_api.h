#pragma once

#include "core/api/api_records.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QNetworkAccessManager;

namespace velmo {

// The program's only HTTP client of the notes service. Every failure of a call surfaces as ApiException
// (transport: "NETWORK"; a success body that does not read or has the wrong shape: "BAD_RESPONSE").
// It never retries. All calls run on the thread that owns the object; any number may be in flight.
class NotesApi {
public:
  using Json = nlohmann::ordered_json;
  using Query = QMap<QString, QString>;

  static constexpr std::chrono::milliseconds kResponseStartLimit{60'000};
  // Longest silence while a body streams in; a response that stalls after its headers ends as a time-out.
  static constexpr std::chrono::milliseconds kReadIdleLimit{60'000};
  // Largest JSON answer taken: the service fills a pull page up to 8 MiB and then adds at most one more item,
  // which a push (at most 4 MiB of JSON) can make; everything else is far smaller.
  static constexpr qint64 kMaxJsonResponseBytes = 16 * 1024 * 1024;
  // Largest blob answer taken: 25 MB of plaintext sealed (nonce and tag add 40 bytes).
  static constexpr qint64 kMaxBlobResponseBytes = 25 * 1024 * 1024 + 40;
  static constexpr int kMaxRedirects = 5;
  // The longest wait a "Retry-After" may ask for; a larger one (or a date) is taken as this.
  static constexpr std::chrono::seconds kLongestRetryAfter{3600};

  explicit NotesApi(QUrl baseUrl);
  ~NotesApi();
  NotesApi(const NotesApi&) = delete;
  NotesApi& operator=(const NotesApi&) = delete;

  const QUrl& baseUrl() const { return baseUrl_; }

  // Read when each request is built: a request started before a change keeps the token it had.
  const std::optional<QString>& token() const { return token_; }
  void setToken(std::optional<QString> token) { token_ = std::move(token); }

  // Called once for each 401 answer, except to the sign-in exchange. It must not block: whatever it starts
  // runs on without the failing call waiting for it.
  void setOnUnauthorized(std::function<void()> callback) { onUnauthorized_ = std::move(callback); }

  // How long a request may wait for the response to start (status and headers); tests shorten it.
  void setResponseStartLimit(std::chrono::milliseconds limit) { responseStartLimit_ = limit; }
  // How long a streaming body may stay silent; tests shorten it.
  void setReadIdleLimit(std::chrono::milliseconds limit) { readIdleLimit_ = limit; }

  // The live-channel address: ws/wss by the base scheme, path "/api/v1/ws", host, port and query kept.
  QUrl wsUri() const;

  QCoro::Task<AuthResult> authWithVelmoId(QString deviceName, QString idToken, QString publicKey, QString platform);
  QCoro::Task<> signOut();
  // Nothing when the service has no vault for the account ("VAULT_NOT_FOUND").
  QCoro::Task<std::optional<VaultInfo>> vault();
  QCoro::Task<VaultInfo> putVault(std::int64_t baseVersion, QString salt, QString wrappedKey);
  QCoro::Task<PullResult> pull(std::int64_t since);
  QCoro::Task<std::vector<PushOutcome>> push(Json changes);
  // PUT of one sealed blob as raw bytes.
  QCoro::Task<> putBlob(QString id, QByteArray sealed);
  QCoro::Task<QByteArray> getBlob(QString id);
  QCoro::Task<std::vector<NotesDevice>> devices();
  QCoro::Task<> removeDevice(QString id);
  // The handover in turns: create with the requester's commitment, answer with the approver's key and value,
  // reveal the requester's value, then approve with the wrapped key (or deny). Values and keys are b64url.
  QCoro::Task<QString> createHandover(QString commitment);
  QCoro::Task<HandoverState> handoverState(QString requestId);
  QCoro::Task<std::vector<HandoverPending>> pendingHandovers();
  QCoro::Task<> answerHandover(QString requestId, QString approverPublicKey, QString approverNonce);
  QCoro::Task<> revealHandover(QString requestId, QString requesterNonce);
  QCoro::Task<> approveHandover(QString requestId, QString wrappedKey);
  QCoro::Task<> denyHandover(QString requestId);

private:
  // POST "/handover/" + id + step with the body.
  QCoro::Task<> handoverStep(QString requestId, const char* step, Json body);

  struct Request {
    QByteArray method;
    QString path; // relative to "/api/v1"
    std::optional<Json> body;
    std::optional<QByteArray> bytes;
    std::optional<Query> query;
  };

  static Request makeRequest(const char* method, QString path, std::optional<Json> body,
                             std::optional<QByteArray> bytes, std::optional<Query> query);

  // The whole response body of a successful call (status below 400); a body over `maxBytes` fails the call
  // with "RESPONSE_TOO_LARGE".
  QCoro::Task<QByteArray> sendRaw(Request request, qint64 maxBytes = kMaxJsonResponseBytes);
  // The decoded JSON of a successful call, or nothing for an empty body.
  QCoro::Task<std::optional<Json>> send(Request request);

  QUrl urlFor(const QString& path, const std::optional<Query>& query) const;
  [[noreturn]] void failWithStatus(const QString& path, int status, const QByteArray& body,
                                   std::optional<std::chrono::seconds> retryAfter) const;

  QUrl baseUrl_;
  std::unique_ptr<QNetworkAccessManager> client_;
  std::optional<QString> token_;
  std::function<void()> onUnauthorized_;
  std::chrono::milliseconds responseStartLimit_ = kResponseStartLimit;
  std::chrono::milliseconds readIdleLimit_ = kReadIdleLimit;
};

} // namespace velmo
