// Scheduled toast notifications through the Windows notification platform; compiled on Windows only.
#include "platform/notifications/notification_service.h"
#include "platform/notifications/toast_xml.h"

#include <memory>
#include <shobjidl.h>
#include <windows.h>
#include <winrt/Windows.Data.Xml.Dom.h>
#include <winrt/Windows.Foundation.Collections.h>
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.UI.Notifications.h>

namespace velmo {

namespace {

namespace notifications = winrt::Windows::UI::Notifications;

class WindowsToastNotificationService : public NotificationService {
public:
  QCoro::Task<bool> initialize(NotificationApp app) override {
    winrt::init_apartment(winrt::apartment_type::single_threaded);
    appId_ = winrt::hstring(reinterpret_cast<const wchar_t*>(app.appUserModelId.utf16()));
    const HRESULT result = SetCurrentProcessExplicitAppUserModelID(appId_.c_str());
    ready_ = true;
    co_return SUCCEEDED(result);
  }

  QCoro::Task<> schedule(NotificationRequest request) override {
    if (!ready_) {
      throw NotificationError("the notification service is not initialised");
    }
    const qint64 seconds = request.moment.toSecsSinceEpoch();
    if (seconds <= QDateTime::currentSecsSinceEpoch()) {
      throw NotificationError("the moment has passed");
    }
    try {
      winrt::Windows::Data::Xml::Dom::XmlDocument document;
      const std::string xml = toastXml(request.title.toStdString(), request.body.toStdString());
      document.LoadXml(winrt::to_hstring(xml));
      notifications::ScheduledToastNotification toast(document,
                                                      winrt::clock::from_time_t(static_cast<time_t>(seconds)));
      toast.Id(winrt::to_hstring(request.id));
      notifier().AddToSchedule(toast);
    } catch (const winrt::hresult_error& error) {
      throw NotificationError(winrt::to_string(error.message()));
    }
    co_return;
  }

  QCoro::Task<> cancel(int id) override {
    if (!ready_) {
      co_return;
    }
    const winrt::hstring wanted = winrt::to_hstring(id);
    try {
      const auto notifierOfApp = notifier();
      for (const auto& toast : notifierOfApp.GetScheduledToastNotifications()) {
        if (toast.Id() == wanted) {
          notifierOfApp.RemoveFromSchedule(toast);
        }
      }
    } catch (const winrt::hresult_error&) {
    }
  }

  QCoro::Task<> cancelAll() override {
    if (!ready_) {
      co_return;
    }
    try {
      const auto notifierOfApp = notifier();
      for (const auto& toast : notifierOfApp.GetScheduledToastNotifications()) {
        notifierOfApp.RemoveFromSchedule(toast);
      }
      notifications::ToastNotificationManager::History().Clear(appId_);
    } catch (const winrt::hresult_error&) {
    }
  }

private:
  notifications::ToastNotifier notifier() const {
    return notifications::ToastNotificationManager::CreateToastNotifier(appId_);
  }

  winrt::hstring appId_;
  bool ready_ = false;
};

} // namespace

std::unique_ptr<NotificationService> platformNotificationService() {
  return std::make_unique<WindowsToastNotificationService>();
}

} // namespace velmo
