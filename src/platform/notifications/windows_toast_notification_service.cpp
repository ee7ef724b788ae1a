// Reminders as scheduled toasts of the Windows notification platform; compiled on Windows only.
#include "platform/notifications/desktop_notification_service.h"
#include "platform/notifications/notification_service.h"
#include "platform/notifications/windows_toast_scheduler.h"
#include "platform/notifications/winrt_support.h"

#include <memory>
#include <shobjidl.h>

namespace velmo {

namespace {

// Turns reminder requests into ScheduledToast values and hands them to a scheduler that exists
// only after initialize. Scheduling without it is an error, while cancelling without it does
// nothing. The methods are coroutines that never suspend on other work, so what they throw reaches
// the caller when it awaits the task.
class WindowsToastNotificationService : public NotificationService {
public:
  QCoro::Task<bool> initialize(NotificationApp app) override {
    const std::wstring appUserModelId = app.appUserModelId.toStdWString();
    // Toasts are filed under the id the process presents, so the process takes the application's id.
    const HRESULT identified = SetCurrentProcessExplicitAppUserModelID(appUserModelId.c_str());
    // Runs even if taking the id failed; that failure only turns the result into false.
    try {
      scheduler_ = std::make_unique<WindowsToastScheduler>(appUserModelId);
    } catch (const WinRtError& error) {
      throw NotificationError(error.what());
    }
    co_return SUCCEEDED(identified);
  }

  QCoro::Task<> schedule(NotificationRequest request) override {
    if (!scheduler_) {
      throw NotificationError("the notification service is not initialised");
    }
    ScheduledToast toast;
    toast.id = request.id;
    toast.title = request.title.toStdString();
    toast.body = request.body.toStdString();
    toast.unixSeconds = request.moment.toSecsSinceEpoch();
    // Compared in whole seconds, so a moment within the current second already counts as passed.
    if (toast.unixSeconds <= QDateTime::currentSecsSinceEpoch()) {
      throw NotificationError("the moment has passed");
    }
    call([&] { scheduler_->schedule(toast); });
    co_return;
  }

  QCoro::Task<> cancel(int id) override {
    if (scheduler_) {
      call([&] { scheduler_->cancel(id); });
    }
    co_return;
  }

  QCoro::Task<> cancelAll() override {
    if (scheduler_) {
      call([&] { scheduler_->cancelAll(); });
    }
    co_return;
  }

private:
  // The platform's refusal, as the interface reports it.
  template <typename Operation> static void call(Operation operation) {
    // Only WinRtError is translated; any other exception passes through unchanged.
    try {
      operation();
    } catch (const WinRtError& error) {
      throw NotificationError(error.what());
    }
  }

  // Null until initialize has built it; the methods test this to tell whether the service is
  // ready.
  std::unique_ptr<WindowsToastScheduler> scheduler_;
};

} // namespace

std::unique_ptr<NotificationService> platformNotificationService() {
  return std::make_unique<WindowsToastNotificationService>();
}

} // namespace velmo
