/*
 * Maps the theme setting to a title-bar choice without any system call.
 */
#include "host/title_bar_theme.h"

namespace velmo {

std::optional<bool> darkTitleBarFor(std::optional<std::uint32_t> appsUseLightTheme) {
  // Guards the dereference below, undefined on an empty optional.
  if (!appsUseLightTheme) {
    return std::nullopt;
  }
  return *appsUseLightTheme == 0;
}

} // namespace velmo
