#pragma once

// The few Windows Runtime interfaces the toast scheduler calls, declared from their published metadata because
// MinGW-w64 ships no headers for Windows.UI.Notifications or Windows.Data.Xml.Dom. Only the slots before the last
// method used are declared, in metadata order, so that the virtual tables line up; slots the scheduler never calls
// take untyped arguments.
#include <cstdint>
#include <hstring.h>
#include <inspectable.h>
#include <windows.h>

namespace velmo::winrt_abi {

// Windows.Foundation.DateTime: 100-nanosecond ticks since 1601-01-01 UTC.
struct DateTime {
  std::int64_t universalTime;
};

// Windows.Data.Xml.Dom.IXmlDocument; passed on, never called.
struct IXmlDocument : IInspectable {};
inline constexpr GUID kIidXmlDocument = {0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};

struct IXmlDocumentIO : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};
inline constexpr GUID kIidXmlDocumentIO = {
    0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};

struct IScheduledToastNotification : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_Content(IXmlDocument** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DeliveryTime(DateTime* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_SnoozeInterval(void** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MaximumSnoozeCount(UINT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Id(HSTRING value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Id(HSTRING* value) = 0;
};

struct IScheduledToastNotificationFactory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateScheduledToastNotification(IXmlDocument* content, DateTime deliveryTime,
                                                                     IScheduledToastNotification** value) = 0;
};
inline constexpr GUID kIidScheduledToastNotificationFactory = {
    0xe7bed191, 0x0bb9, 0x4189, {0x83, 0x94, 0x31, 0x76, 0x1b, 0x47, 0x6f, 0xd7}};

// Windows.Foundation.Collections.IVectorView<ScheduledToastNotification>, as the notifier returns it (so never
// queried for, and its parameterised interface id is not needed).
struct IScheduledToastNotificationView : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, IScheduledToastNotification** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
};

struct IToastNotifier : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IInspectable* notification) = 0;
  virtual HRESULT STDMETHODCALLTYPE Hide(IInspectable* notification) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Setting(INT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSchedule(IScheduledToastNotification* toast) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSchedule(IScheduledToastNotification* toast) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetScheduledToastNotifications(IScheduledToastNotificationView** value) = 0;
};

struct IToastNotificationManagerStatics : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING applicationId, IToastNotifier** value) = 0;
};
inline constexpr GUID kIidToastNotificationManagerStatics = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};

struct IToastNotificationHistory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE RemoveGroup(HSTRING group) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveGroupWithId(HSTRING group, HSTRING applicationId) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveGroupedTagWithId(HSTRING tag, HSTRING group, HSTRING applicationId) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveGroupedTag(HSTRING tag, HSTRING group) = 0;
  virtual HRESULT STDMETHODCALLTYPE Remove(HSTRING tag) = 0;
  virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
  virtual HRESULT STDMETHODCALLTYPE ClearWithId(HSTRING applicationId) = 0;
};

struct IToastNotificationManagerStatics2 : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE get_History(IToastNotificationHistory** value) = 0;
};
inline constexpr GUID kIidToastNotificationManagerStatics2 = {
    0x7ab93c52, 0x0e48, 0x4750, {0xba, 0x9d, 0x1a, 0x41, 0x13, 0x98, 0x18, 0x47}};

// Runtime class names (ASCII).
inline constexpr char kXmlDocumentClass[] = "Windows.Data.Xml.Dom.XmlDocument";
inline constexpr char kScheduledToastNotificationClass[] = "Windows.UI.Notifications.ScheduledToastNotification";
inline constexpr char kToastNotificationManagerClass[] = "Windows.UI.Notifications.ToastNotificationManager";

} // namespace velmo::winrt_abi
