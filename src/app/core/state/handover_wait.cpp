#include "core/state/handover_wait.h"

#include "core/api/api_exception.h"
#include "core/api/notes_api.h"
#include "core/crypto/crypto_failure.h"
#include "core/state/notes_session.h"
#include "core/system/launch_detached.h"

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

} // namespace

HandoverWait::HandoverWait(NotesSession& session, QString requestId, DeviceKeyPair own,
                           std::chrono::milliseconds interval, QObject* parent)
    : QObject(parent), session_(session), requestId_(std::move(requestId)), own_(std::move(own)),
      code_(VaultCrypto::verificationCode(VaultCrypto::publicKeyOf(own_))) {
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

QCoro::Task<> HandoverWait::poll() {
  if (polling_) co_return;
  // What the rest of the poll needs is copied, so that an approved key still opens the vault when the screen
  // has dropped this object meanwhile.
  const Liveness::Watch alive = liveness_.watch();
  const PollGuard guard(alive, polling_);
  NotesSession& session = session_;
  const QString requestId = requestId_;
  const DeviceKeyPair own = own_;
  try {
    const HandoverState state = co_await session.api().handoverState(requestId);
    if (alive) setStatus(state.status);
    if (state.status == QLatin1String("approved") && state.wrappedKey && state.approverPublicKey) {
      if (alive) stop();
      session.completeHandover(
          VaultCrypto::unwrapFromDevice(own, *state.approverPublicKey, requestId, *state.wrappedKey));
    } else if (state.status != QLatin1String("pending")) {
      if (alive) stop();
    }
  } catch (const CryptoFailure&) {
    if (alive) {
      stop();
      setStatus(QStringLiteral("failed"));
    }
  } catch (const ApiException& e) {
    if (alive && !e.isNetwork()) {
      stop();
      setStatus(QStringLiteral("expired"));
    }
  }
}

} // namespace velmo
