#pragma once

#include "core/api/api_records.h"
#include "core/system/liveness.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace velmo {

class NotesSession;

// What the approval dialog shows and does for one pending handover request, without any widget. It takes this
// device's turn at once (its public key and a fresh random value), then polls until the requester reveals its
// value; a value that opens the requester's commitment gives the verification code to compare, one that does not
// ends the request ("mismatch", denied at the service). A request without a commitment comes from a device too
// old for this exchange and is refused ("outdated", denied). Approving is possible only once the code shows.
class HandoverApproval : public QObject {
  Q_OBJECT

public:
  enum class Phase {
    exchanging, // the values are being exchanged; no code yet
    comparing,  // the code shows; approve or deny
    outdated,   // the requesting device must be updated
    mismatch,   // the requester's value does not open its commitment
    closed,     // the request ended elsewhere (denied, expired) or could not be answered
  };

  HandoverApproval(NotesSession& session, HandoverPending request,
                   std::chrono::milliseconds interval = std::chrono::seconds(2), QObject* parent = nullptr);

  const HandoverPending& request() const { return request_; }
  Phase phase() const { return phase_; }
  // Six digits while comparing, empty before.
  const QString& code() const { return code_; }
  // Two groups of three digits ("123 456"); a code of another length unchanged.
  static QString displayCode(const QString& code);

  bool busy() const { return busy_; }
  bool failed() const { return failed_; }

  // True when the answer reached the service (the dialog closes); false when it failed (the error shows and
  // another try is possible), another answer is still being sent, or (approving) no code has been compared yet.
  QCoro::Task<bool> approve();
  QCoro::Task<bool> deny();

signals:
  void changed();

private:
  QCoro::Task<> exchange();
  QCoro::Task<> poll();
  QCoro::Task<bool> answer(bool approving);
  // Ends the request at the service after a refusal of this device's own; a failed denial shows the error notice.
  QCoro::Task<> refuse(Phase phase);
  void setPhase(Phase phase);
  void setState(bool busy, bool failed);

  NotesSession& session_;
  HandoverPending request_;
  Phase phase_;
  QByteArray nonce_;
  QString ownKey_;
  QString code_;
  QTimer timer_;
  bool polling_ = false;
  bool busy_ = false;
  bool failed_ = false;
  Liveness liveness_; // last member
};

} // namespace velmo
