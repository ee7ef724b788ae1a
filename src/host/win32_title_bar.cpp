#include "host/win32_title_bar.h"

#include "host/title_bar_theme.h"

// clang-format off
#include <windows.h>   // before the headers below, which need its types
#include <commctrl.h>
#include <dwmapi.h>
// clang-format on
#include <cwchar>

namespace velmo {
namespace {

constexpr DWORD kImmersiveDarkModeAttribute = 20;
constexpr UINT_PTR kFollowerId = 0x564E; // any id unique among this window's subclasses
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The applier travels as the subclass's reference data, so no state lives outside the window.
LRESULT CALLBACK followThemeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                 DWORD_PTR applier) {
  if (announcesThemeChange(message, lParam)) {
    reinterpret_cast<TitleBarApplier>(applier)(window);
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, followThemeProc, id);
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

std::optional<std::uint32_t> readAppsUseLightTheme() {
  DWORD value = 0;
  DWORD size = sizeof value;
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
  if (status != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

std::optional<bool> applyTitleBarTheme(HWND window) {
  const std::optional<bool> dark = darkTitleBarFor(readAppsUseLightTheme());
  if (dark) {
    const BOOL enabled = *dark ? TRUE : FALSE;
    // Older systems reject the attribute; their title bar simply stays as it is.
    DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &enabled, sizeof enabled);
  }
  return dark;
}

bool announcesThemeChange(UINT message, LPARAM lParam) {
  if (message == kDwmColorizationChanged) {
    return true;
  }
  const auto* area = reinterpret_cast<const wchar_t*>(lParam);
  return message == WM_SETTINGCHANGE && area && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

bool followSystemTitleBarTheme(HWND window, TitleBarApplier apply) {
  apply(window);
  return SetWindowSubclass(window, followThemeProc, kFollowerId, reinterpret_cast<DWORD_PTR>(apply)) != FALSE;
}

} // namespace velmo
