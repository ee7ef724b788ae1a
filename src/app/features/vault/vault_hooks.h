#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace velmo {

// What the main screen lends the vault's areas (the sidebar and the note list). An empty function means the area
// is not in an arrangement that offers it.
struct VaultHooks {
  std::function<void()> openDrawer;                // tablet and phone: the list's menu button
  std::function<void()> closeDrawer;               // only for the sidebar inside the drawer: closes it after a choice
  std::function<void(QWidget*)> pushPage;          // phone: notes open as pages
  std::function<void()> openSettings;              // the footer's settings button
  std::function<void(QWidget* window)> openImport; // the sidebar menu's "Import…", over `window`
  // Tablet and desktop: the open note's text takes the keyboard, `typed` (may be empty) as its first keystroke.
  std::function<void(const QString& typed)> typeIntoNote;
};

} // namespace velmo
