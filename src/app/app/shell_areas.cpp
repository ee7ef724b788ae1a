/*
 * Builds the area widgets from the session and navigation it is handed, translating `ShellActions`
 * into the hook structs the features understand. Sidebar and note list share one translation,
 * while the tasks view gets a smaller one of its own. An action that is empty stays empty on the
 * way through, which is how a widget learns that its arrangement lacks it. No parent is passed to
 * the new widgets, so the caller has to place them.
 */
#include "app/shell_areas.h"

#include "core/l10n/l10n.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/store/model.h"
#include "core/system/reminders.h"
#include "features/editor/screen/editor_empty_state.h"
#include "features/editor/screen/note_editor.h"
#include "features/export/note_export_action.h"
#include "features/history/note_history_action.h"
#include "features/import/import_flow.h"
#include "features/settings/settings_screen.h"
#include "features/tasks/tasks_view.h"
#include "features/vault/note_list.h"
#include "features/vault/note_page.h"
#include "features/vault/vault_sidebar.h"

namespace velmo {

namespace {

VaultHooks vaultHooks(const ShellActions& actions) {
  return {.openDrawer = actions.openDrawer,
          .closeDrawer = actions.closeDrawer,
          .pushPage = actions.pushPage,
          .openSettings =
              [actions] {
                // The lambda keeps its own copy of `actions`, since it runs long after the
                // reference passed in here may have ended.
                openSettings(nullptr,
                             SettingsPlacement{.closeDrawer = actions.closeDrawer, .pushPage = actions.pushPage});
              },
          .openImport = [](QWidget* window) { startImport(window); },
          .typeIntoNote = actions.typeIntoNote};
}

} // namespace

QWidget* ShellAreas::sidebar(NotesSession& session, NotesNav& nav, const ShellActions& actions) {
  return new VaultSidebar(session, nav, session.sync(), vaultHooks(actions));
}

QWidget* ShellAreas::noteList(NotesSession& session, NotesNav& nav, const ShellActions& actions) {
  return new NoteList(session, nav, AppSettings::instance(), vaultHooks(actions));
}

QWidget* ShellAreas::editor(NotesSession& session, NotesNav& nav, const QString& noteId, bool justCreated) {
  auto* editor = new NoteEditor(noteId, session, nav);
  connectNoteExport(*editor, session);
  connectNoteHistory(*editor, session);
  if (justCreated) editor->focusTitle();
  return editor;
}

QWidget* ShellAreas::editorEmpty(NotesSession& session, NotesNav& nav) {
  return new EditorEmptyState(session, nav);
}

QWidget* ShellAreas::tasksView(NotesSession& session, NotesNav& nav, bool today, const ShellActions& actions,
                               bool justOpened) {
  TasksViewHooks hooks;
  hooks.openDrawer = actions.openDrawer;
  // A lambda is never an empty function, so wrapping an empty `pushPage` would announce note pages
  // where there are none. Session and navigation are captured by reference and must outlive the
  // view.
  if (actions.pushPage) {
    hooks.openNotePage = [&session, &nav, pushPage = actions.pushPage](const QString& noteId) {
      openNotePage(noteId, session, nav, pushPage);
    };
  }
  auto* view = new TasksView(today, session, nav, AppSettings::instance(), hooks);
  if (justOpened) view->focusAddField();
  return view;
}

void ShellAreas::rescheduleReminders(const QList<Task>& openTasks) {
  // Queued inside Reminders; nobody waits for it.
  Reminders::instance().reschedule(openTasks);
}

} // namespace velmo
