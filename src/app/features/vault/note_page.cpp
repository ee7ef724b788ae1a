/*
 * Builds the editor for one note, connects export and history to it, wraps it in a page and hands
 * that page to the caller, with the navigation's open note tied to the page's lifetime.
 */
#include "features/vault/note_page.h"

#include "core/state/notes_nav.h"
#include "core/ui/obsidian_background.h"
#include "core/ui/page_properties.h"
#include "features/editor/screen/note_editor.h"
#include "features/editor/screen/save_timer.h"
#include "features/export/note_export_action.h"
#include "features/history/note_history_action.h"

#include <QPointer>

namespace velmo {

void openNotePage(const QString& noteId, NotesSession& session, NotesNav& nav,
                  const std::function<void(QWidget*)>& pushPage, bool justCreated) {
  nav.openNote(noteId);
  auto* editor = new NoteEditor(noteId, session, nav);
  connectNoteExport(*editor, session);
  connectNoteHistory(*editor, session, pushPage);
  auto* page = new ObsidianBackground(editor);
  page->setObjectName(QStringLiteral("note-page"));
  // The editor's back button flushes first, then closes the page.
  editor->setLeavePage([page = QPointer<QWidget>(page)] {
    // The page may already be gone when this runs; deleteLater lets the editor's call return
    // first.
    if (page) page->deleteLater();
  });
  // Tied to destruction, so closing the page in some other way also clears the note.
  QObject::connect(page, &QObject::destroyed, &nav, [&nav] { nav.openNote(std::nullopt); });
  page->setProperty(kBackControl,
                    QVariant::fromValue<QObject*>(editor->findChild<QWidget*>(QStringLiteral("editor-back"))));
  pushPage(page);
  if (justCreated) editor->focusTitle();
}

} // namespace velmo
