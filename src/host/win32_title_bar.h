#pragma once

#include <cstdint>
#include <optional>
#include <windows.h>

namespace velmo {

// WM_DWMCOLORIZATIONCHANGED, which not every SDK's headers name.
inline constexpr UINT kDwmColorizationChanged = 0x0320;

// The DWORD "AppsUseLightTheme" under the current user's
// Software\Microsoft\Windows\CurrentVersion\Themes\Personalize; nothing when it is absent or not a DWORD.
std::optional<std::uint32_t> readAppsUseLightTheme();

// Sets the window's immersive dark mode attribute from the value above; leaves the title bar alone when the
// value cannot be read. Returns what it set.
std::optional<bool> applyTitleBarTheme(HWND window);

// True for the messages by which the system announces a change of the app theme.
bool announcesThemeChange(UINT message, LPARAM lParam);

using TitleBarApplier = std::optional<bool> (*)(HWND window);

// Applies the title-bar theme now and again whenever the system announces a change, by subclassing the window
// procedure (so any toolkit's window can follow). False when the window cannot be subclassed.
bool followSystemTitleBarTheme(HWND window, TitleBarApplier apply = applyTitleBarTheme);

} // namespace velmo
