/*
 * Drives the Windows toast interfaces: each operation obtains a fresh notifier for the
 * application, then adds to its schedule or walks it. Scheduling converts the time, builds and
 * parses the XML, creates the toast, gives it an id and only then adds it. Cancelling finds toasts
 * again by that id. Each HRESULT goes through throwIfFailed, so the first failure ends the
 * operation, and the local owners release what was acquired.
 */
#include "platform/notifications/windows_toast_scheduler.h"

#include "platform/notifications/toast_delivery_time.h"
#include "platform/notifications/toast_xml.h"
#include "platform/notifications/winrt_abi.h"
#include "platform/notifications/winrt_support.h"

#include <roapi.h>
#include <string_view>
#include <wrl/client.h>

namespace velmo {

namespace {

using Microsoft::WRL::ComPtr;
namespace abi = winrt_abi;

// Widens each char to one wchar_t, which is correct only for ASCII such as the class names in
// winrt_abi.
WinRtString className(std::string_view ascii) {
  return WinRtString(std::wstring(ascii.begin(), ascii.end()));
}

// The iid must be the one of Interface: the pointer comes back through a void** cast, so the
// compiler cannot notice a mismatch.
template <typename Interface> ComPtr<Interface> activationFactory(std::string_view name, const GUID& iid) {
  ComPtr<Interface> factory;
  throwIfFailed(RoGetActivationFactory(className(name).get(), iid, reinterpret_cast<void**>(factory.GetAddressOf())),
                "getting the activation factory of " + std::string(name));
  return factory;
}

template <typename Interface> ComPtr<Interface> queryInterface(IInspectable* object, const GUID& iid) {
  ComPtr<Interface> result;
  throwIfFailed(object->QueryInterface(iid, reinterpret_cast<void**>(result.GetAddressOf())),
                "querying an interface of a Windows Runtime object");
  return result;
}

// Activation yields a plain IInspectable. The same object is then asked for IXmlDocumentIO to
// parse the text and for IXmlDocument, the type the toast factory accepts.
ComPtr<abi::IXmlDocument> loadXml(const WinRtString& xml) {
  ComPtr<IInspectable> instance;
  throwIfFailed(RoActivateInstance(className(abi::kXmlDocumentClass).get(), instance.GetAddressOf()),
                "activating " + std::string(abi::kXmlDocumentClass));
  throwIfFailed(queryInterface<abi::IXmlDocumentIO>(instance.Get(), abi::kIidXmlDocumentIO)->LoadXml(xml.get()),
                "loading the toast document");
  return queryInterface<abi::IXmlDocument>(instance.Get(), abi::kIidXmlDocument);
}

ComPtr<abi::IToastNotificationManagerStatics> toastManager() {
  return activationFactory<abi::IToastNotificationManagerStatics>(abi::kToastNotificationManagerClass,
                                                                  abi::kIidToastNotificationManagerStatics);
}

ComPtr<abi::IToastNotifier> notifierOf(const WinRtString& appUserModelId) {
  ComPtr<abi::IToastNotifier> notifier;
  throwIfFailed(toastManager()->CreateToastNotifierWithId(appUserModelId.get(), notifier.GetAddressOf()),
                "creating the toast notifier of the application");
  return notifier;
}

// Removes the application's scheduled toasts that `wanted` accepts.
template <typename Predicate> void removeScheduled(const WinRtString& appUserModelId, Predicate wanted) {
  const ComPtr<abi::IToastNotifier> notifier = notifierOf(appUserModelId);
  ComPtr<abi::IScheduledToastNotificationView> scheduled;
  throwIfFailed(notifier->GetScheduledToastNotifications(scheduled.GetAddressOf()), "listing the scheduled toasts");
  UINT32 size = 0;
  // The count is read once and the index moves on after a removal too, so the loop relies on the
  // view staying as it was while toasts leave the schedule.
  throwIfFailed(scheduled->get_Size(&size), "counting the scheduled toasts");
  for (UINT32 i = 0; i < size; ++i) {
    ComPtr<abi::IScheduledToastNotification> toast;
    throwIfFailed(scheduled->GetAt(i, toast.GetAddressOf()), "reading a scheduled toast");
    WinRtString id;
    throwIfFailed(toast->get_Id(id.put()), "reading the id of a scheduled toast");
    // The walk goes on after a match, so several toasts sharing one id are all removed. A call
    // that fails throws and leaves the later ones scheduled.
    if (wanted(id.view())) {
      throwIfFailed(notifier->RemoveFromSchedule(toast.Get()), "removing a scheduled toast");
    }
  }
}

// The id a reminder's toast is scheduled under.
std::wstring toastId(int id) {
  // Plain decimal, 42 becoming "42". Scheduling and cancelling both go through here, so the format
  // must stay the same for cancel to find toasts scheduled earlier.
  return std::to_wstring(id);
}

} // namespace

// Joining the apartment happens here, so construction itself can throw WinRtError.
WindowsToastScheduler::WindowsToastScheduler(std::wstring appUserModelId)
    : apartment_(std::make_unique<WinRtApartment>()), appUserModelId_(std::move(appUserModelId)) {}

// Defined here because the header only declares WinRtApartment, and unique_ptr needs the complete
// type to delete it.
WindowsToastScheduler::~WindowsToastScheduler() = default;

void WindowsToastScheduler::schedule(const ScheduledToast& toast) {
  const std::optional<std::int64_t> deliveryTime = toastDeliveryTime(toast.unixSeconds);
  if (!deliveryTime) {
    throw WinRtError("the delivery moment is out of range", E_INVALIDARG);
  }
  // Every string first: a refusal further on must free them all.
  const WinRtString xml(utf16(toastXml(toast.title, toast.body)));
  const WinRtString id(toastId(toast.id));
  const WinRtString appUserModelId(appUserModelId_);

  const ComPtr<abi::IXmlDocument> document = loadXml(xml);
  const auto factory = activationFactory<abi::IScheduledToastNotificationFactory>(
      abi::kScheduledToastNotificationClass, abi::kIidScheduledToastNotificationFactory);
  ComPtr<abi::IScheduledToastNotification> scheduled;
  throwIfFailed(
      factory->CreateScheduledToastNotification(document.Get(), abi::DateTime{*deliveryTime}, scheduled.GetAddressOf()),
      "creating the scheduled toast");
  // Set before the toast is added, so that the scheduled entry carries the id that cancel
  // compares.
  throwIfFailed(scheduled->put_Id(id.get()), "setting the id of the scheduled toast");
  throwIfFailed(notifierOf(appUserModelId)->AddToSchedule(scheduled.Get()), "adding the toast to the schedule");
}

void WindowsToastScheduler::cancel(int id) {
  const std::wstring wanted = toastId(id);
  // Inside the lambda the parameter toastId hides the function of that name, so this compares two
  // strings.
  removeScheduled(WinRtString(appUserModelId_), [&](std::wstring_view toastId) { return toastId == wanted; });
}

void WindowsToastScheduler::cancelAll() {
  const WinRtString appUserModelId(appUserModelId_);
  // Pending toasts go first, so one that is delivered in the meantime can still be caught by
  // clearing the history below.
  removeScheduled(appUserModelId, [](std::wstring_view) { return true; });
  // The history is reached through a second statics interface of the same runtime class, hence
  // another factory request.
  const auto manager = activationFactory<abi::IToastNotificationManagerStatics2>(
      abi::kToastNotificationManagerClass, abi::kIidToastNotificationManagerStatics2);
  ComPtr<abi::IToastNotificationHistory> history;
  throwIfFailed(manager->get_History(history.GetAddressOf()), "opening the toast history");
  throwIfFailed(history->ClearWithId(appUserModelId.get()), "clearing the toasts already shown");
}

} // namespace velmo
