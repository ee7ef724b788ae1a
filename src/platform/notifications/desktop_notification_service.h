#pragma once

#include "platform/notifications/notification_service.h"

#include <memory>

namespace velmo {

// The Linux desktop's notifications: the user's systemd manager when it answers at initialisation, so reminders
// outlive the program; otherwise timers inside this process.
class DesktopNotificationService : public NotificationService {
public:
  DesktopNotificationService(std::unique_ptr<NotificationService> lasting,
                             std::unique_ptr<NotificationService> inProcess);

  QCoro::Task<bool> initialize(NotificationApp app) override;
  QCoro::Task<> schedule(NotificationRequest request) override;
  QCoro::Task<> cancel(int id) override;
  QCoro::Task<> cancelAll() override;
  QCoro::Task<> apply() override;

  // Whether the lasting service was chosen (after initialisation).
  bool usesLasting() const { return chosen_ == lasting_.get() && chosen_ != nullptr; }

private:
  NotificationService& chosen();

  std::unique_ptr<NotificationService> lasting_;
  std::unique_ptr<NotificationService> inProcess_;
  NotificationService* chosen_ = nullptr;
};

// The notification service of this platform.
std::unique_ptr<NotificationService> platformNotificationService();

} // namespace velmo
