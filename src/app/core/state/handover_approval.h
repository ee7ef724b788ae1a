#pragma once

#include "core/api/api_records.h"
#include "core/system/liveness.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace velmo {

class NotesSession;

// What the approval dialog shows and does for one pending handover request, without any widget: the
// verification code computed from the requester's public key, a busy state while the answer is sent, and
// whether the last answer failed. The dialog closes when approve or deny report success.
class HandoverApproval : public QObject {
  Q_OBJECT

public:
  HandoverApproval(NotesSession& session, HandoverPending request, QObject* parent = nullptr);

  const HandoverPending& request() const { return request_; }
  const QString& code() const { return code_; }
  // Two groups of three digits ("123 456"); a code of another length unchanged.
  static QString displayCode(const QString& code);

  bool busy() const { return busy_; }
  bool failed() const { return failed_; }

  // True when the answer reached the service (the dialog closes); false when it failed (the error shows and
  // another try is possible) or another answer is still being sent.
  QCoro::Task<bool> approve();
  QCoro::Task<bool> deny();

signals:
  void changed();

private:
  QCoro::Task<bool> answer(bool approving);
  void setState(bool busy, bool failed);

  NotesSession& session_;
  HandoverPending request_;
  QString code_;
  bool busy_ = false;
  bool failed_ = false;
  Liveness liveness_; // last member
};

} // namespace velmo
