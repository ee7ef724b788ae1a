#include "platform/notifications/windows_toast_scheduler.h"
#include "platform/notifications/winrt_abi.h"
#include "platform/notifications/winrt_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <objbase.h>
#include <roapi.h>
#include <string>
#include <thread>
#include <windows.h>

namespace velmo {
namespace {

constexpr wchar_t kAppId[] = L"Velmo.VelmoNotes.Test";
constexpr std::int64_t kDeliveryMoment = 1'797'273'000; // 2026-12-14 18:30 UTC

bool platformOffersToasts() {
  const WinRtApartment apartment;
  const std::string name = winrt_abi::kToastNotificationManagerClass;
  const WinRtString className(std::wstring(name.begin(), name.end()));
  IInspectable* factory = nullptr;
  const HRESULT result = RoGetActivationFactory(className.get(), winrt_abi::kIidToastNotificationManagerStatics,
                                                reinterpret_cast<void**>(&factory));
  if (factory != nullptr) {
    factory->Release();
  }
  return SUCCEEDED(result);
}

// These tests cover a system without the toast platform (Wine has none); where toasts exist, they would schedule
// real toasts, so they do not run.
class WithoutToastPlatform : public testing::Test {
protected:
  void SetUp() override {
    if (platformOffersToasts()) {
      GTEST_SKIP() << "this system offers toast notifications";
    }
  }
};

// The process's committed private memory, region by region (the counters Wine reports for the process are zero).
std::size_t privateBytes() {
  std::size_t total = 0;
  MEMORY_BASIC_INFORMATION region{};
  for (auto* address = static_cast<const char*>(nullptr);
       VirtualQuery(address, &region, sizeof region) == sizeof region; address += region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      total += region.RegionSize;
    }
  }
  return total;
}

TEST_F(WithoutToastPlatform, everyOperationFailsWithTheRefusedCallAndItsResult) {
  WindowsToastScheduler scheduler(kAppId);
  const ScheduledToast toast{7, "Call Anna", "Due: 18:30", kDeliveryMoment};
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"schedule", [&] { scheduler.schedule(toast); }},
      {"cancel", [&] { scheduler.cancel(7); }},
      {"cancelAll", [&] { scheduler.cancelAll(); }},
  };
  for (const auto& [name, operation] : operations) {
    try {
      operation();
      ADD_FAILURE() << name << " succeeded without a toast platform";
    } catch (const WinRtError& error) {
      EXPECT_TRUE(FAILED(error.code())) << name;
      const std::string message = error.what();
      EXPECT_NE(message.find("Windows."), std::string::npos) << name << ": " << message;
      EXPECT_NE(message.find("(HRESULT 0x"), std::string::npos) << name << ": " << message;
    }
  }
}

// Each attempt makes a 512 KiB string of the toast document before the platform refuses; a string left behind on
// that path would add up to 25 MiB.
TEST_F(WithoutToastPlatform, aRefusedScheduleLeavesNoStringBehind) {
  WindowsToastScheduler scheduler(kAppId);
  const ScheduledToast toast{7, std::string(256 << 10, 'a'), "Due today", kDeliveryMoment};
  EXPECT_THROW(scheduler.schedule(toast), WinRtError); // the first call's one-time allocations are not counted
  const std::size_t before = privateBytes();
  for (int i = 0; i < 50; ++i) {
    EXPECT_THROW(scheduler.schedule(toast), WinRtError);
  }
  const std::size_t after = privateBytes();
  EXPECT_LT(after > before ? after - before : 0, std::size_t{10} << 20) << "grew from " << before << " to " << after;
}

TEST(WindowsToastScheduler, refusesAMomentTheRuntimeCannotHoldBeforeAskingThePlatform) {
  WindowsToastScheduler scheduler(kAppId);
  try {
    scheduler.schedule(ScheduledToast{7, "Call Anna", "Due today", -11'644'473'601});
    ADD_FAILURE() << "a moment before 1601 was accepted";
  } catch (const WinRtError& error) {
    EXPECT_EQ(error.code(), E_INVALIDARG);
  }
}

// A thread the program already put into the multithreaded apartment keeps it.
TEST(WindowsToastScheduler, startsOnAThreadOfEitherApartment) {
  std::string failure;
  std::thread worker([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    try {
      const WindowsToastScheduler scheduler(kAppId);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    CoUninitialize();
  });
  worker.join();
  EXPECT_EQ(failure, "");
  EXPECT_NO_THROW(WindowsToastScheduler{kAppId});
}

TEST(WinRtString, holdsUtf16TextConvertedFromUtf8) {
  const WinRtString text(utf16("Задача 😀 <&>"));
  EXPECT_EQ(text.view(), L"\u0417\u0430\u0434\u0430\u0447\u0430 \U0001F600 <&>");
  WinRtString first(L"x");
  const WinRtString second = std::move(first);
  EXPECT_EQ(second.view(), L"x");
  EXPECT_EQ(first.get(), nullptr);
}

} // namespace
} // namespace velmo
