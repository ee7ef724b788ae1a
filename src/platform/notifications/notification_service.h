#pragma once

#include <QDateTime>
#include <QString>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace velmo {

// Who shows the notifications: the name users see, and on Windows the identity the toasts are filed under.
struct NotificationApp {
  QString name;
  QString appUserModelId;
  QString activatorGuid;
};

// One notification to show at `moment` (a zoned time; past moments are refused).
struct NotificationRequest {
  int id = 0;
  QString title;
  QString body;
  QDateTime moment;
};

// A request the platform did not take.
class NotificationError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The operating system's scheduled notifications, for one application. Implementations: scheduled toasts on
// Windows, user systemd timers on Linux (or in-process timers without a user manager), and a recording fake.
class NotificationService {
public:
  virtual ~NotificationService() = default;

  // Prepares the service; requests made before this has completed are refused.
  virtual QCoro::Task<bool> initialize(NotificationApp app) = 0;
  // Throws NotificationError when the request is refused (before initialisation, a past moment, a system failure).
  virtual QCoro::Task<> schedule(NotificationRequest request) = 0;
  // Cancelling an id that is not scheduled does nothing.
  virtual QCoro::Task<> cancel(int id) = 0;
  // Cancels every notification this application has scheduled, also those of earlier runs.
  virtual QCoro::Task<> cancelAll() = 0;
  // Puts the requests made since the last call into effect. Services that act on each request at once do nothing;
  // others batch their system calls here. Failures are swallowed: what is known to have failed was reported earlier.
  virtual QCoro::Task<> apply() { co_return; }
};

} // namespace velmo
