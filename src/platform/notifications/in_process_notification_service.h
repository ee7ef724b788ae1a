#pragma once

#include "platform/notifications/notification_service.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <memory>

class QTimer;

namespace velmo {

// Reminders held by timers of this process: they fire only while the program runs. Used where no user systemd
// manager answers. A fired notification is shown through org.freedesktop.Notifications on the session bus.
class InProcessNotificationService : public NotificationService {
public:
  using Show = std::function<void(const NotificationRequest&)>;

  // `show` replaces the desktop call (tests).
  explicit InProcessNotificationService(Show show = {});
  ~InProcessNotificationService() override;

  QCoro::Task<bool> initialize(NotificationApp app) override;
  QCoro::Task<> schedule(NotificationRequest request) override;
  QCoro::Task<> cancel(int id) override;
  QCoro::Task<> cancelAll() override;

  int pendingCount() const { return static_cast<int>(pending_.size()); }

private:
  struct Pending;
  void arm(Pending& pending);
  void fire(int id);
  void showOnDesktop(const NotificationRequest& request) const;

  Show show_;
  QString appName_;
  bool ready_ = false;
  QHash<int, std::shared_ptr<Pending>> pending_;
};

} // namespace velmo
