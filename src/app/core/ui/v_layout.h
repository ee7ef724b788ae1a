#pragma once

class QWidget;

namespace velmo {

// The width class that decides a screen's arrangement.
enum class VLayout { phone, tablet, desktop };

inline constexpr double kTabletMinWidth = 720;
inline constexpr double kDesktopMinWidth = 1100;

// phone below 720 logical pixels, desktop from 1100, tablet in between.
VLayout layoutOf(double windowWidth);
// The class of the window that holds `context` (its top-level widget); phone when there is none.
VLayout layoutOf(const QWidget* context);

} // namespace velmo
