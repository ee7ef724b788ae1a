#pragma once

#include "core/api/api_records.h"
#include "core/crypto/vault_crypto.h"
#include "core/system/liveness.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

namespace velmo {

class NotesSession;

// The requesting device's side of a key handover, polled every two seconds: the request's status as the service
// reports it ("pending", "approved", "denied", "expired", …) and, once another device has answered and this one
// has revealed its random value, the verification code to compare. Locally it becomes "expired" on a service
// error other than a network failure, "failed" when the received key does not open, and "mismatch" when the
// service shows another commitment than this device made. An approved key makes the session ready.
class HandoverWait : public QObject {
  Q_OBJECT

public:
  static constexpr std::chrono::milliseconds kPollInterval = std::chrono::seconds(2);

  // `nonce` is the random value this device committed to when it created the request.
  HandoverWait(NotesSession& session, QString requestId, DeviceKeyPair own, QByteArray nonce,
               std::chrono::milliseconds interval = kPollInterval, QObject* parent = nullptr);
  ~HandoverWait() override;

  const QString& requestId() const { return requestId_; }
  // Six digits once both devices' values are known, empty before; the screen groups them.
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
  // Stops polling with a status of this device's own.
  void end(const QString& status);
  void stop();

  NotesSession& session_;
  QString requestId_;
  DeviceKeyPair own_;
  QByteArray nonce_;
  QString commitment_;
  // The first answer's key, fixed when this device revealed its value; the wrapped vault key opens only with it.
  std::optional<QString> approverKey_;
  QString code_;
  QString status_ = QStringLiteral("pending");
  QTimer timer_;
  bool polling_ = false;
  bool disposed_ = false;
  Liveness liveness_; // last member
};

} // namespace velmo
