#include "core/state/handover_wait.h"

#include "core/api/api_exception.h"
#include "core/api/notes_api.h"
#include "core/crypto/crypto_failure.h"
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/handover_transcript.h"
#include "core/state/notes_session.h"
#include "core/system/launch_detached.h"

#include <stdexcept>
#include <utility>

namespace velmo {
namespace {

// Clears the in-flight mark when a poll ends, unless the wait object is gone by then.
class PollGuard {
public:
  PollGuard(Liveness::Watch wait, bool& flag) : wait_(std::move(wait)), flag_(flag) { flag_ = true; }
  PollGuard(const PollGuard&) = delete;
  PollGuard& operator=(const PollGuard&) = delete;
  ~PollGuard() {
    if (wait_) flag_ = false;
  }

private:
  Liveness::Watch wait_;
  bool& flag_;
};

// The approver's random value, or nothing when the text is not one.
QByteArray decodeNonce(const QString& text) {
  try {
    QByteArray bytes = unb64url(text);
    return bytes.size() == HandoverTranscript::kNonceBytes ? bytes : QByteArray();
  } catch (const std::invalid_argument&) {
    return {};
  }
}

} // namespace

HandoverWait::HandoverWait(NotesSession& session, QString requestId, DeviceKeyPair own, QByteArray nonce,
                           std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), session_(session), requestId_(std::move(requestId)), own_(std::move(own)),
      nonce_(std::move(nonce)), commitment_(handoverCommitment(VaultCrypto::publicKeyOf(own_), nonce_)) {
  timer_.setInterval(interval);
  connect(&timer_, &QTimer::timeout, this, [this] { launchDetached(QStringLiteral("HandoverWait::poll"), poll()); });
}

HandoverWait::~HandoverWait() = default;

void HandoverWait::start() {
  if (!disposed_) timer_.start();
}

void HandoverWait::dispose() {
  disposed_ = true;
  timer_.stop();
  disconnect(this, &HandoverWait::changed, nullptr, nullptr);
}

void HandoverWait::stop() {
  timer_.stop();
}

void HandoverWait::setStatus(const QString& status) {
  if (status == status_) return;
  status_ = status;
  if (!disposed_) emit changed();
}

void HandoverWait::end(const QString& status) {
  stop();
  setStatus(status);
}

QCoro::Task<> HandoverWait::poll() {
  if (polling_) co_return;
  // What the rest of the poll needs is copied, so that an approved key still opens the vault when the screen
  // has dropped this object meanwhile.
  const Liveness::Watch alive = liveness_.watch();
  const PollGuard guard(alive, polling_);
  NotesSession& session = session_;
  const QString requestId = requestId_;
  const DeviceKeyPair own = own_;
  const QByteArray nonce = nonce_;
  const QString commitment = commitment_;
  std::optional<QString> approverKey = approverKey_;
  try {
    const HandoverState state = co_await session.api().handoverState(requestId);
    // A commitment other than ours means the other device was shown something this device never sent.
    if (state.commitment != commitment) {
      if (alive) end(QStringLiteral("mismatch"));
      co_return;
    }
    if (!approverKey && state.status == QLatin1String("pending") && state.approverPublicKey && state.approverNonce) {
      const QByteArray approverNonce = decodeNonce(*state.approverNonce);
      if (approverNonce.isEmpty()) {
        if (alive) end(QStringLiteral("mismatch"));
        co_return;
      }
      co_await session.api().revealHandover(requestId, b64url(nonce));
      approverKey = state.approverPublicKey;
      if (alive) {
        approverKey_ = approverKey;
        code_ = HandoverTranscript{requestId, VaultCrypto::publicKeyOf(own), *approverKey, nonce, approverNonce}.code();
        if (!disposed_) emit changed();
      }
    }
    if (alive) setStatus(state.status);
    if (state.status == QLatin1String("approved") && state.wrappedKey && state.approverPublicKey) {
      if (alive) stop();
      // A key from a device whose value this one never saw, or another key than the one in the code, is refused.
      if (!approverKey || *state.approverPublicKey != *approverKey) throw CryptoFailure("authentication failed");
      session.completeHandover(VaultCrypto::unwrapFromDevice(own, *approverKey, requestId, *state.wrappedKey));
    } else if (state.status != QLatin1String("pending")) {
      if (alive) stop();
    }
  } catch (const CryptoFailure&) {
    if (alive) end(QStringLiteral("failed"));
  } catch (const ApiException& e) {
    if (alive && !e.isNetwork()) end(QStringLiteral("expired"));
  }
}

} // namespace velmo
