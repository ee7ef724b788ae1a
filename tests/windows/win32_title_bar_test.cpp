/*
 * Tests how the title bar follows the AppsUseLightTheme registry value: reading it, applying it to
 * a window, recognising the messages that announce a change, and reacting to them. The tests write
 * the real value of the current user, so each one that does so first creates a RegistryValue,
 * which puts the old state back. The follower test records its results in a shared list that it
 * must clear before use.
 */
#include "host/win32_title_bar.h"

#include <cwchar>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace velmo {
namespace {

constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kValue[] = L"AppsUseLightTheme";

// The value in the current user's registry (Wine's, under the test prefix), as the system's settings app
// would leave it; the previous state comes back when the test ends.
class RegistryValue {
public:
  RegistryValue() { previous_ = readAppsUseLightTheme(); }
  // An empty previous_ means no value was read at the start, so restoring means deleting it.
  ~RegistryValue() { previous_ ? setDword(*previous_) : remove(); }
  RegistryValue(const RegistryValue&) = delete;
  RegistryValue& operator=(const RegistryValue&) = delete;

  static void setDword(DWORD value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, kValue, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
  }
  static void setText(const wchar_t* text) {
    // The size counts the terminating null: L"0" takes 4 bytes, the same as a DWORD, so only the
    // registry type tells the two apart.
    const auto bytes = static_cast<DWORD>((std::wcslen(text) + 1) * sizeof(wchar_t));
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, kValue, REG_SZ, text, bytes), ERROR_SUCCESS);
  }
  static void remove() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, kValue); }

private:
  std::optional<std::uint32_t> previous_;
};

// A real window with a title bar, never shown because WS_VISIBLE is not set. Creation can fail, so
// tests check get() before using it.
class TestWindow {
public:
  TestWindow()
      : window_(CreateWindowExW(0, L"STATIC", L"VelmoNotes", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr)) {}
  ~TestWindow() {
    if (window_) {
      DestroyWindow(window_);
    }
  }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  HWND get() const { return window_; }

private:
  HWND window_;
};

struct RegistryCase {
  const char* name;
  void (*prepare)();
  std::optional<std::uint32_t> value;
  std::optional<bool> dark;
};

class TitleBarFromRegistry : public testing::TestWithParam<RegistryCase> {};

TEST_P(TitleBarFromRegistry, readsTheValueAndAppliesItsMeaning) {
  // Must come before prepare(), which overwrites the value that this object saves.
  const RegistryValue restore;
  GetParam().prepare();
  EXPECT_EQ(readAppsUseLightTheme(), GetParam().value);
  const TestWindow window;
  ASSERT_NE(window.get(), nullptr);
  EXPECT_EQ(applyTitleBarTheme(window.get()), GetParam().dark);
}

// The value is inverted on its way to the result: 0 gives dark true and 1 gives false. Without a
// usable number both results are empty, which differs from light.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleBarFromRegistry,
    testing::Values(RegistryCase{"zeroMeansDark", [] { RegistryValue::setDword(0); }, 0u, true},
                    RegistryCase{"oneMeansLight", [] { RegistryValue::setDword(1); }, 1u, false},
                    RegistryCase{"absentKeepsTheDefault", [] { RegistryValue::remove(); }, std::nullopt, std::nullopt},
                    RegistryCase{"textIsNotAValue", [] { RegistryValue::setText(L"0"); }, std::nullopt, std::nullopt}),
    [](const testing::TestParamInfo<RegistryCase>& info) { return std::string(info.param.name); });

TEST(ThemeChangeMessages, areTheColourisationAndImmersiveColourSetNotices) {
  wchar_t immersive[] = L"ImmersiveColorSet";
  wchar_t policy[] = L"Policy";
  EXPECT_TRUE(announcesThemeChange(kDwmColorizationChanged, 0));
  EXPECT_TRUE(announcesThemeChange(WM_SETTINGCHANGE, reinterpret_cast<LPARAM>(immersive)));
  EXPECT_FALSE(announcesThemeChange(WM_SETTINGCHANGE, reinterpret_cast<LPARAM>(policy)));
  // WM_SETTINGCHANGE may carry no text at all, so a null pointer has to be handled before any
  // comparison.
  EXPECT_FALSE(announcesThemeChange(WM_SETTINGCHANGE, 0));
  // The text counts only together with WM_SETTINGCHANGE.
  EXPECT_FALSE(announcesThemeChange(WM_SIZE, reinterpret_cast<LPARAM>(immersive)));
}

// What the follower applied, in the order it did, for the window under test.
std::vector<std::optional<bool>> applied;

// Does the real work and also keeps the result, so the test sees both how often the follower
// applied the theme and what came out.
std::optional<bool> recordingApplier(HWND window) {
  applied.push_back(applyTitleBarTheme(window));
  return applied.back();
}

TEST(TitleBarFollower, appliesAtStartAndAgainOnEveryThemeChange) {
  const RegistryValue restore;
  applied.clear();
  // Set before following starts, so that the first recorded entry is false.
  RegistryValue::setDword(1);
  const TestWindow window;
  ASSERT_NE(window.get(), nullptr);
  ASSERT_TRUE(followSystemTitleBarTheme(window.get(), recordingApplier));

  RegistryValue::setDword(0);
  wchar_t immersive[] = L"ImmersiveColorSet";
  // SendMessageW returns only after the window has handled the message, so each registry change is
  // read before the next one is made.
  SendMessageW(window.get(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(immersive));
  // Not a theme message, so it must add no entry.
  SendMessageW(window.get(), WM_SIZE, 0, 0);
  RegistryValue::remove();
  SendMessageW(window.get(), kDwmColorizationChanged, 0, 0);
  // One entry each for the start with 1, the change to 0 and the removed value.
  EXPECT_EQ(applied, (std::vector<std::optional<bool>>{false, true, std::nullopt}));
}

} // namespace
} // namespace velmo
