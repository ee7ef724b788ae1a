#pragma once

#include "core/crypto/vault_crypto.h"
#include "core/system/liveness.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

namespace velmo {

class NotesSession;

// The requesting device's side of a key handover: the verification code to compare and the request's
// status as the service reports it ("pending", "approved", "denied", "expired", …), polled every two
// seconds. Locally it becomes "expired" on a service error other than a network failure and "failed" when
// the received key does not open. An approved key makes the session ready.
class HandoverWait : public QObject {
  Q_OBJECT

public:
  static constexpr std::chrono::milliseconds kPollInterval = std::chrono::seconds(2);

  HandoverWait(NotesSession& session, QString requestId, DeviceKeyPair own,
               std::chrono::milliseconds interval = kPollInterval, QObject* parent = nullptr);
  ~HandoverWait() override;

  const QString& requestId() const { return requestId_; }
  // Six digits; the screen groups them.
  const QString& code() const { return code_; }
  const QString& status() const { return status_; }
  bool isPolling() const { return timer_.isActive(); }
  bool isDisposed() const { return disposed_; }

  void start();
  // Stops polling and notifying. A poll already in flight still completes and may still open the vault.
  void dispose();

signals:
  void changed();

private:
  QCoro::Task<> poll();
  void setStatus(const QString& status);
  void stop();

  NotesSession& session_;
  QString requestId_;
  DeviceKeyPair own_;
  QString code_;
  QString status_ = QStringLiteral("pending");
  QTimer timer_;
  bool polling_ = false;
  bool disposed_ = false;
  Liveness liveness_; // last member
};

} // namespace velmo
