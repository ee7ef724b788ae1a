/*
 * Applies one device's step to a handover record in memory, with the time passed in by the caller.
 * It checks first that the step belongs to this side, then that the request is open, then the
 * turn. Writes come after the last check, so any result but resolved leaves the record unchanged.
 */
#include "handover_step.h"

namespace velmo::service {
namespace {

bool isOpen(const HandoverRecord& request, std::int64_t now) {
  return request.status == "pending" && request.expiresAt > now;
}

} // namespace

HandoverResolution HandoverStep::applyTo(HandoverRecord& request, std::int64_t now) const {
  const bool byRequester = deviceId == request.requesterDeviceId;
  if (kind == Kind::reveal ? !byRequester : byRequester) {
    return kind == Kind::reveal ? HandoverResolution::notRequester : HandoverResolution::ownRequest;
  }
  if (!isOpen(request, now)) return HandoverResolution::notPending;
  switch (kind) {
  case Kind::answer:
    if (!request.commitment) return HandoverResolution::updateRequired;
    if (request.approverDeviceId) return HandoverResolution::outOfTurn;
    request.approverDeviceId = deviceId;
    request.approverPublicKey = publicKey;
    request.approverNonce = nonce;
    break;
  case Kind::reveal:
    if (!request.approverDeviceId || request.requesterNonce) return HandoverResolution::outOfTurn;
    request.requesterNonce = nonce;
    break;
  case Kind::approve:
    if (!request.commitment) return HandoverResolution::updateRequired;
    // An unset approverDeviceId compares unequal to any string, so approving before an answer is
    // out of turn too.
    if (request.approverDeviceId != deviceId || !request.requesterNonce) return HandoverResolution::outOfTurn;
    request.status = "approved";
    request.wrappedKey = wrappedKey;
    break;
  // Needs no commitment or earlier step.
  case Kind::deny:
    request.status = "denied";
    break;
  }
  return HandoverResolution::resolved;
}

} // namespace velmo::service
