/*
 * Drives the approving side of a handover as a small state machine. The constructor launches
 * `exchange()`, which sends this device's value and starts the timer; `poll()` then waits for the
 * requester's value and moves on to comparing or to a refusal. `approve()` and `deny()` share
 * `answer()`. The object may be destroyed while a request is in flight, so a `Liveness` watch is
 * tested after a wait before members are touched.
 */
#include "core/state/handover_approval.h"

#include "core/api/api_exception.h"
#include "core/api/notes_api.h"
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/handover_transcript.h"
#include "core/state/notes_session.h"
#include "core/system/launch_detached.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace velmo {

HandoverApproval::HandoverApproval(NotesSession& session, HandoverPending request, std::chrono::milliseconds interval,
                                   QObject* parent)
    : QObject(parent), session_(session), request_(std::move(request)),
      phase_(request_.commitment ? Phase::exchanging : Phase::outdated) {
  timer_.setInterval(interval);
  connect(&timer_, &QTimer::timeout, this,
          [this] { launchDetached(QStringLiteral("HandoverApproval::poll"), poll()); });
  launchDetached(QStringLiteral("HandoverApproval::exchange"), exchange());
}

QString HandoverApproval::displayCode(const QString& code) {
  if (code.size() != 6) return code;
  return code.left(3) + QLatin1Char(' ') + code.mid(3);
}

QCoro::Task<> HandoverApproval::exchange() {
  if (phase_ == Phase::outdated) {
    co_await refuse(Phase::outdated);
    co_return;
  }
  const Liveness::Watch alive = liveness_.watch();
  // Stored before the wait because the code is later computed from this same value.
  nonce_ = newHandoverNonce();
  try {
    const QString ownKey = co_await session_.answerHandover(request_, nonce_);
    if (!alive) co_return;
    ownKey_ = ownKey;
    // Polling starts only after the answer is accepted, so `ownKey_` is set before a poll can need
    // it.
    timer_.start();
  } catch (const std::exception&) {
    // Another device answered first, the request ended, or the service is out of reach: nothing to compare.
    if (!alive) co_return;
    failed_ = true;
    setPhase(Phase::closed);
  }
}

QCoro::Task<> HandoverApproval::poll() {
  // A reply slower than the interval would otherwise overlap with the next tick's poll.
  if (polling_ || phase_ != Phase::exchanging) co_return;
  const Liveness::Watch alive = liveness_.watch();
  polling_ = true;
  std::optional<HandoverState> state;
  bool offline = false;
  try {
    state = co_await session_.api().handoverState(request_.id);
  } catch (const ApiException& e) {
    offline = e.isNetwork();
  } catch (const std::exception&) {
    // An answer of the wrong shape ends the request like a service error.
  }
  if (!alive) co_return;
  polling_ = false;
  if (offline) co_return; // the next tick tries again
  // An unreadable answer or a service error other than a network failure leaves `state` empty and
  // closes the request too.
  if (!state || state->status != QLatin1String("pending")) {
    timer_.stop();
    setPhase(Phase::closed);
    co_return;
  }
  if (!state->requesterNonce) co_return;
  timer_.stop();
  QByteArray requesterNonce;
  try {
    requesterNonce = unb64url(*state->requesterNonce);
  } catch (const std::invalid_argument&) {
    // Not even a value: the commitment check below fails on it.
  }
  // The commitment can be dereferenced: without one the phase starts as outdated and no poll gets
  // this far.
  if (!handoverCommitmentOpens(*request_.commitment, request_.publicKey, requesterNonce)) {
    co_await refuse(Phase::mismatch);
    co_return;
  }
  // The order is requester before approver, for keys and for values. `HandoverWait` fills the
  // transcript in the same order; swapping a pair on one side would make the two codes differ.
  code_ = HandoverTranscript{request_.id, request_.publicKey, ownKey_, requesterNonce, nonce_}.code();
  setPhase(Phase::comparing);
}

QCoro::Task<> HandoverApproval::refuse(Phase phase) {
  const Liveness::Watch alive = liveness_.watch();
  // The phase changes before the denial is sent, so the refusal shows even when the service can't
  // be reached.
  setPhase(phase);
  bool denied = true;
  try {
    co_await session_.denyHandover(request_);
  } catch (const std::exception&) {
    denied = false;
  }
  if (alive && !denied) setState(false, true);
}

QCoro::Task<bool> HandoverApproval::approve() {
  if (phase_ != Phase::comparing) co_return false;
  co_return co_await answer(true);
}

QCoro::Task<bool> HandoverApproval::deny() {
  // Unlike approving, this isn't tied to a phase.
  return answer(false);
}

QCoro::Task<bool> HandoverApproval::answer(bool approving) {
  if (busy_) co_return false;
  const Liveness::Watch alive = liveness_.watch();
  setState(true, false);
  bool succeeded = true;
  try {
    if (approving) {
      co_await session_.approveHandover(request_);
    } else {
      co_await session_.denyHandover(request_);
    }
  } catch (const std::exception&) {
    succeeded = false;
  }
  // The result is still returned when the object is gone; only its state is left alone.
  if (alive) setState(false, !succeeded);
  co_return succeeded;
}

void HandoverApproval::setPhase(Phase phase) {
  phase_ = phase;
  emit changed();
}

void HandoverApproval::setState(bool busy, bool failed) {
  busy_ = busy;
  failed_ = failed;
  emit changed();
}

} // namespace velmo
