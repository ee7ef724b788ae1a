#pragma once

#include <QByteArray>
#include <QString>

namespace velmo {

// The short code of a key handover, made so that a relay in the middle gets one guess per attempt and nothing to
// try offline. The requester sends only a commitment to its public key and a fresh random value; the approver then
// sends its public key and its own random value; only after that does the requester reveal its value, which the
// approver checks against the commitment. Neither side can pick its value after seeing the other's, so the code
// below, which mixes both keys, both values and the request id, is as good as random to anyone who swaps a key.
struct HandoverTranscript {
  static constexpr qsizetype kNonceBytes = 32;

  QString requestId;
  QString requesterPublicKey; // b64url, 43 characters
  QString approverPublicKey;
  QByteArray requesterNonce; // kNonceBytes each
  QByteArray approverNonce;

  // Six decimal digits, the same on both devices for the same transcript.
  QString code() const;
};

// A fresh random value for one side of one handover.
QByteArray newHandoverNonce();
// The requester's commitment (b64url of a 32-byte hash) to its public key and random value.
QString handoverCommitment(const QString& requesterPublicKey, const QByteArray& requesterNonce);
// True when the revealed value and the key the approver was shown open the commitment it received first.
bool handoverCommitmentOpens(const QString& commitment, const QString& requesterPublicKey,
                             const QByteArray& requesterNonce);

} // namespace velmo
