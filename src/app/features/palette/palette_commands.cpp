/*
 * Builds the palette's command list from the callbacks in PaletteActions and the current settings.
 * Callbacks reach command() directly or wrapped by bound() or onNote, and an empty one gives a
 * command marked unavailable, not a shorter list. Nothing is cached: titles and availability are
 * those of the moment of the call, so a caller that needs them current has to build the list
 * again.
 */
#include "features/palette/palette_commands.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "features/palette/fuzzy_match.h"

namespace velmo {

namespace {

// The search compares folded text, so the key is derived from the title here and the two cannot
// drift apart.
PaletteCommand command(const char* id, const QString& title, Icon icon, QKeySequence shortcut,
                       std::function<void()> run) {
  // Taken before run is moved into the result, because a moved-from std::function is left in an
  // unspecified state.
  const bool available = static_cast<bool>(run);
  return {QString::fromLatin1(id), title,     FuzzyMatch::fold(title), icon,
          std::move(shortcut),     available, std::move(run)};
}

// An empty callback has to stay empty: a lambda around it would itself count as a function, so
// command() would mark the entry available and running it would throw std::bad_function_call. The
// lambda holds its own copy of the callback and can outlive the PaletteActions.
std::function<void()> bound(const std::function<void(NotesSection)>& open, NotesSection section) {
  if (!open) return {};
  return [open, section] { open(section); };
}

} // namespace

std::vector<PaletteCommand> paletteCommands(const PaletteActions& actions, const AppSettings& settings) {
  // Asked once, so that the title of pin-note and the availability of the three note commands rest
  // on the same answer. None (no open note) differs from false (an open note that is not pinned).
  const std::optional<bool> pinned = actions.openNotePinned ? actions.openNotePinned() : std::nullopt;
  // The captured references are used only while the list below is built; the function returned
  // owns copies of noteAction and of the action name.
  const auto onNote = [&actions, &pinned](const char* action) -> std::function<void()> {
    if (!pinned || !actions.noteAction) return {};
    return [run = actions.noteAction, name = QString::fromLatin1(action)] { run(name); };
  };
  // The order matters: PaletteSearch::find returns it for an empty query and uses it to break ties
  // between equal scores. PaletteShortcut runs the first available command whose keys match and
  // ignores keys without Ctrl, so each shortcut needs Ctrl and must be unique here.
  std::vector<PaletteCommand> commands{
      command("new-note", velmo::tr(QStringLiteral("Новая заметка"), QStringLiteral("New note")), icons::kAdd,
              QKeySequence(Qt::CTRL | Qt::Key_N), actions.newNote),
      command("new-task", velmo::tr(QStringLiteral("Новая задача"), QStringLiteral("New task")), icons::kTaskAlt,
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), actions.newTask),
      command("go-to-note", velmo::tr(QStringLiteral("Перейти к заметке"), QStringLiteral("Go to note")),
              icons::kSearch, QKeySequence(Qt::CTRL | Qt::Key_P), actions.goToNote),
      command("move-note",
              velmo::tr(QStringLiteral("Переместить заметку в папку"), QStringLiteral("Move note to folder")),
              icons::kFolderOpen, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M), onNote("move")),
      command("pin-note",
              pinned.value_or(false) ? velmo::tr(QStringLiteral("Открепить заметку"), QStringLiteral("Unpin note"))
                                     : velmo::tr(QStringLiteral("Закрепить заметку"), QStringLiteral("Pin note")),
              icons::kPushPin, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), onNote("pin")),
      command("export-note",
              velmo::tr(QStringLiteral("Экспорт заметки в Markdown"), QStringLiteral("Export note to Markdown")),
              icons::kDownload, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), onNote("export")),
      command("open-all", velmo::tr(QStringLiteral("Все заметки"), QStringLiteral("All notes")), icons::kNote,
              QKeySequence(Qt::CTRL | Qt::Key_1), bound(actions.openSection, NotesSection::all)),
      command("open-today", velmo::tr(QStringLiteral("Сегодня"), QStringLiteral("Today")), icons::kToday,
              QKeySequence(Qt::CTRL | Qt::Key_2), bound(actions.openSection, NotesSection::today)),
      command("open-tasks", velmo::tr(QStringLiteral("Задачи"), QStringLiteral("Tasks")), icons::kCheckCircle,
              QKeySequence(Qt::CTRL | Qt::Key_3), bound(actions.openSection, NotesSection::tasks)),
      command("open-trash", velmo::tr(QStringLiteral("Корзина"), QStringLiteral("Trash")), icons::kDeleteOutline,
              QKeySequence(Qt::CTRL | Qt::Key_4), bound(actions.openSection, NotesSection::trash)),
      command("settings", velmo::tr(QStringLiteral("Настройки"), QStringLiteral("Settings")), icons::kSettings,
              QKeySequence(Qt::CTRL | Qt::Key_Comma), actions.openSettings),
      command("language",
              settings.isEn() ? QStringLiteral("Switch the language to Russian")
                              : QStringLiteral("Переключить язык на английский"),
              icons::kLanguage, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L), actions.switchLanguage),
      command("reminders",
              settings.reminders()
                  ? velmo::tr(QStringLiteral("Выключить напоминания"), QStringLiteral("Turn reminders off"))
                  : velmo::tr(QStringLiteral("Включить напоминания"), QStringLiteral("Turn reminders on")),
              icons::kNotifications, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), actions.toggleReminders),
      // No keys: signing out erases this device's copy, which should never happen by a slip of the fingers.
      command("sign-out", velmo::tr(QStringLiteral("Выйти из аккаунта"), QStringLiteral("Sign out")), icons::kLogout,
              {}, actions.signOut),
  };
  return commands;
}

} // namespace velmo
