#pragma once

#include <cstdint>
#include <optional>
#include <string>

// A key handover as the service keeps it, and the steps that move it on. The devices fix their values in turns
// so that neither side can choose its value after seeing the other's:
//   1. the requester creates the request with only a commitment to its public key and a random value;
//   2. one other device of the account answers with its public key and its own random value;
//   3. the requester reveals its value (the approver checks it against the commitment; both now show a code made
//      from both keys, both values and the request id);
//   4. the answering device approves with the wrapped vault key, or any other device denies.
// Each step is taken once, by its own side, in that order, while the request is open.
namespace velmo::service {

struct HandoverRecord {
  std::string id;
  std::string requesterDeviceId;
  std::string status;                    // pending, approved, denied (expiry is judged by the caller from expiresAt)
  std::optional<std::string> commitment; // none from a requester older than commitments
  std::optional<std::string> approverDeviceId;
  std::optional<std::string> approverPublicKey;
  std::optional<std::string> approverNonce;
  std::optional<std::string> requesterNonce;
  std::optional<std::string> wrappedKey;
  std::int64_t createdAt = 0;
  std::int64_t expiresAt = 0;
};

enum class HandoverResolution { resolved, notFound, notPending, ownRequest, notRequester, outOfTurn, updateRequired };

struct HandoverStep {
  enum class Kind { answer, reveal, approve, deny };
  Kind kind = Kind::deny;
  std::string deviceId;   // the device taking the step
  std::string publicKey;  // answer
  std::string nonce;      // answer (the approver's value), reveal (the requester's value)
  std::string wrappedKey; // approve

  // Checks that the step is this device's turn on `request` at `now` and, when it is, applies it to `request`.
  HandoverResolution applyTo(HandoverRecord& request, std::int64_t now) const;
};

} // namespace velmo::service
