#pragma once

#include "core/state/notes_nav.h"
#include "features/palette/palette_entry.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace velmo {

class AppSettings;

// What the main screen lets the palette's commands do. An empty function leaves its command out.
struct PaletteActions {
  std::function<void()> newNote;
  std::function<void()> newTask;
  std::function<void(NotesSection)> openSection;
  std::function<void()> goToNote; // the palette again, for notes only
  std::function<void()> openSettings;
  std::function<void()> switchLanguage;
  std::function<void()> toggleReminders;
  std::function<void()> signOut;
  // Whether the open note is pinned; none while no note is open (and the note commands are unavailable).
  std::function<std::optional<bool>()> openNotePinned;
  // Runs one of the open note's menu actions: "move", "pin" or "export".
  std::function<void(const QString& action)> noteAction;
};

// Every command of the palette with its title in the current language, its icon and its shortcut. Texts that
// depend on the state (pin or unpin, reminders on or off, the other language) follow `settings` and the actions.
std::vector<PaletteCommand> paletteCommands(const PaletteActions& actions, const AppSettings& settings);

} // namespace velmo
