/*
 * Chooses between two services at initialisation and forwards later requests to the chosen one.
 * The lasting service is asked first; a false answer or a NotificationError moves the choice to
 * the in-process one. Until chosen_ is set, scheduling throws, while cancelling and applying
 * quietly do nothing.
 */
#include "platform/notifications/desktop_notification_service.h"

#include "platform/notifications/in_process_notification_service.h"
#include "platform/notifications/systemd_notification_service.h"

namespace velmo {

DesktopNotificationService::DesktopNotificationService(std::unique_ptr<NotificationService> lasting,
                                                       std::unique_ptr<NotificationService> inProcess)
    : lasting_(std::move(lasting)), inProcess_(std::move(inProcess)) {}

QCoro::Task<bool> DesktopNotificationService::initialize(NotificationApp app) {
  bool lastingReady = false;
  try {
    // Passed as a copy, because the fallback below still needs app.
    lastingReady = co_await lasting_->initialize(app);
  } catch (const NotificationError&) {
    lastingReady = false;
  }
  if (lastingReady) {
    chosen_ = lasting_.get();
    co_return true;
  }
  // Set whatever the in-process service answers; later requests then meet that service's own
  // checks.
  chosen_ = inProcess_.get();
  co_return co_await inProcess_->initialize(std::move(app));
}

NotificationService& DesktopNotificationService::chosen() {
  if (chosen_ == nullptr) {
    throw NotificationError("the notification service is not initialised");
  }
  return *chosen_;
}

QCoro::Task<> DesktopNotificationService::schedule(NotificationRequest request) {
  co_await chosen().schedule(std::move(request));
}

QCoro::Task<> DesktopNotificationService::cancel(int id) {
  if (chosen_ != nullptr) {
    co_await chosen_->cancel(id);
  }
}

QCoro::Task<> DesktopNotificationService::cancelAll() {
  if (chosen_ != nullptr) {
    co_await chosen_->cancelAll();
  }
}

QCoro::Task<> DesktopNotificationService::apply() {
  if (chosen_ != nullptr) {
    co_await chosen_->apply();
  }
}

#if !defined(_WIN32)
// Building the pair does not contact the user manager; that waits for initialize.
std::unique_ptr<NotificationService> platformNotificationService() {
  return std::make_unique<DesktopNotificationService>(
      std::make_unique<SystemdNotificationService>(SystemdNotificationService::defaultOptions()),
      std::make_unique<InProcessNotificationService>());
}
#endif

} // namespace velmo
