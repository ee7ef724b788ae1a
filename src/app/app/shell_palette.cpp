/*
 * Runs the palette from key press to effect: `open` starts the coroutine `run`, which waits for a
 * choice and then acts on it through the navigation, the shell or a command. The command list is
 * not stored; `commands` builds it from `actions` on each call, so it reflects the section, layout
 * and open editor of that moment. Work that has to wait, such as signing out, is launched detached
 * and must not count on this object still existing.
 */
#include "app/shell_palette.h"

#include "app/notes_shell.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/system/launch_detached.h"
#include "core/system/reminders.h"
#include "features/editor/screen/note_editor.h"
#include "features/palette/command_palette.h"
#include "features/palette/palette_commands.h"
#include "features/palette/palette_index.h"
#include "features/palette/palette_shortcut.h"
#include "features/settings/account_steps.h"
#include "features/settings/settings_screen.h"
#include "features/tasks/tasks_view.h"
#include "features/vault/note_page.h"

#include <QPointer>

namespace velmo {

ShellPalette::ShellPalette(NotesShell& shell, NotesSession& session, NotesNav& nav)
    : QObject(&shell), shell_(shell), session_(session), nav_(nav), index_(new PaletteIndex(session, this)),
      keys_(new PaletteShortcut(
          shell, [this](PaletteMode mode) { open(mode); }, [this] { return commands(); }, this)) {}

ShellPalette::~ShellPalette() = default;

void ShellPalette::open(PaletteMode mode) {
  launchDetached(QStringLiteral("palette"), run(mode));
}

QCoro::Task<> ShellPalette::run(PaletteMode mode) {
  // Taken before the wait, because the shell and this child of it can be destroyed while the
  // palette is open. After resuming, no member may be touched until `alive` has been checked.
  const Liveness::Watch alive = liveness_.watch();
  QCoro::Task<std::optional<PaletteChoice>> asking = CommandPalette::ask(&shell_, mode, *index_, commands());
  const std::optional<PaletteChoice> choice = co_await asking;
  if (!choice || !alive) co_return;
  switch (choice->kind) {
  case PaletteKind::command:
    // The list is built afresh and availability tested again, as both may have changed during the
    // wait. An id that is no longer listed does nothing.
    for (const PaletteCommand& command : commands()) {
      if (command.id == choice->id && command.available) command.run();
    }
    break;
  case PaletteKind::note:
    openNote(choice->id);
    break;
  case PaletteKind::folder:
    nav_.openSection(NotesSection::folder, choice->id);
    break;
  case PaletteKind::task:
    openTask(choice->id);
    break;
  }
}

std::vector<PaletteCommand> ShellPalette::commands() const {
  return paletteCommands(actions(), AppSettings::instance());
}

PaletteActions ShellPalette::actions() const {
  // The actions change state although `commands` is const. They hold a plain pointer, so a command
  // must not be run after this object is gone.
  auto* self = const_cast<ShellPalette*>(this);
  PaletteActions a;
  a.newNote = [self] { self->newNote(); };
  a.newTask = [self] { self->newTask(); };
  a.openSection = [self](NotesSection section) { self->nav_.openSection(section); };
  a.goToNote = [self] { self->open(PaletteMode::notes); };
  a.openSettings = [self] {
    SettingsPlacement placement;
    if (self->shell_.arrangement() == VLayout::phone)
      placement.pushPage = [shell = &self->shell_](QWidget* page) { shell->pushPage(page); };
    openSettings(&self->shell_, placement);
  };
  a.switchLanguage = [] {
    AppSettings& settings = AppSettings::instance();
    settings.setLocale(settings.isEn() ? QStringLiteral("ru") : QStringLiteral("en"));
  };
  a.toggleReminders = [self] {
    AppSettings& settings = AppSettings::instance();
    launchDetached(QStringLiteral("palette.reminders"),
                   switchReminders(settings,
                                   SettingsServices::forSession(self->session_, self->nav_, Reminders::instance()),
                                   !settings.reminders()));
  };
  a.signOut = [self] {
    // The lambda captures nothing: it is gone once the call returns, whereas its parameters live
    // in the coroutine until the user has answered. The services are likewise gathered up front,
    // so nothing here reads `self` after the question.
    const auto signOut = [](QPointer<QWidget> shell, SettingsServices services) -> QCoro::Task<> {
      QCoro::Task<bool> asked = askSignOut(shell);
      if (co_await asked) co_await signOutDevice(std::move(services));
    };
    launchDetached(
        QStringLiteral("palette.signOut"),
        signOut(&self->shell_, SettingsServices::forSession(self->session_, self->nav_, Reminders::instance())));
  };
  // Without an editable note on screen both note actions stay empty. The pinned state is looked up
  // by id at each call, and the editor is held weakly because it is replaced when another note
  // opens.
  if (NoteEditor* editor = openEditor()) {
    a.openNotePinned = [self, id = editor->noteId()]() -> std::optional<bool> {
      const std::optional<NoteSummary> note = self->session_.noteSummary(id);
      return note ? std::optional<bool>(note->pinned) : std::nullopt;
    };
    a.noteAction = [editor = QPointer<NoteEditor>(editor)](const QString& action) {
      if (editor) launchDetached(QStringLiteral("palette.note"), editor->runMenuAction(action));
    };
  }
  return a;
}

NoteEditor* ShellPalette::openEditor() const {
  for (NoteEditor* editor : shell_.findChildren<NoteEditor*>()) {
    if (editor->isVisible() && !editor->isReadOnly() && !editor->isMissing()) return editor;
  }
  return nullptr;
}

void ShellPalette::openNote(const QString& noteId) {
  if (shell_.arrangement() == VLayout::phone) {
    openNotePage(noteId, session_, nav_, [shell = &shell_](QWidget* page) { shell->pushPage(page); });
    return;
  }
  // The tasks view takes the place of the editor area, so that section has to be left before the
  // note is opened.
  if (nav_.isTasksSection()) nav_.openSection(NotesSection::all);
  nav_.openNote(noteId);
}

void ShellPalette::openTask(const QString& taskId) {
  // Today is a tasks section too but does not suffice here: a task chosen there still switches to
  // Tasks. The view is fetched after the switch, since the earlier one may have been replaced.
  if (nav_.section() != NotesSection::tasks) nav_.openSection(NotesSection::tasks);
  auto* view = qobject_cast<TasksView*>(shell_.tasksView());
  if (view == nullptr) return;
  for (const Task& task : session_.tasks()) {
    if (task.id == taskId && task.done) view->setShowCompleted(true);
  }
  view->openCard(taskId);
}

void ShellPalette::newNote() {
  // Read before the section can change below. A note made inside a folder goes into that folder;
  // from any other section it gets none.
  const std::optional<QString> folder = nav_.section() == NotesSection::folder ? nav_.folderId() : std::nullopt;
  if (nav_.isTasksSection() || nav_.section() == NotesSection::trash) nav_.openSection(NotesSection::all);
  openNote(session_.createNote(folder).id);
}

void ShellPalette::newTask() {
  if (nav_.isTasksSection()) {
    if (auto* view = qobject_cast<TasksView*>(shell_.tasksView())) view->focusAddField();
    return;
  }
  // No focus call is needed on this path, as a tasks view that has just been opened takes typing
  // in its add field.
  nav_.openSection(NotesSection::tasks);
}

} // namespace velmo
