/*
 * Opens a note's history from its editor and tells the session's history when the note is opened
 * and closed. connectNoteHistory() reports the opening at once, reports the closing after the
 * editor is destroyed, and installs the handler that builds a HistoryPanel. With a pushPage
 * callback the panel goes inside a page handed to that callback; without one it becomes a child of
 * the editor, stretched over it by CoverParent.
 */
#include "features/history/note_history_action.h"

#include "core/state/note_history.h"
#include "core/state/notes_session.h"
#include "core/ui/obsidian_background.h"
#include "features/editor/screen/note_editor.h"
#include "features/history/history_panel.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace velmo {
namespace {

// Keeps a child widget over the whole of its parent.
class CoverParent : public QObject {
public:
  // The child needs its parent before this runs. The filter is the child's own QObject child, so
  // it is deleted with it and nobody else has to keep it.
  explicit CoverParent(QWidget& child) : QObject(&child), child_(child) {
    child.parentWidget()->installEventFilter(this);
    child.setGeometry(child.parentWidget()->rect());
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize && watched == child_.parentWidget())
      child_.setGeometry(child_.parentWidget()->rect());
    return false;
  }

private:
  QWidget& child_;
};

void openBeside(NoteEditor& editor, NotesSession& session) {
  // One panel per editor: asking again while one is there changes nothing.
  if (editor.findChild<HistoryPanel*>()) return;
  auto* panel = new HistoryPanel(session, editor.noteId(), HistoryPlacement::side, &editor);
  new CoverParent(*panel);
  QObject::connect(panel, &HistoryPanel::closeRequested, &editor, [panel = QPointer<HistoryPanel>(panel)] {
    if (!panel) return;
    panel->hide();
    panel->deleteLater();
  });
  panel->show();
  panel->raise();
}

void openAsPage(NoteEditor& editor, NotesSession& session, const std::function<void(QWidget*)>& pushPage) {
  auto* panel = new HistoryPanel(session, editor.noteId(), HistoryPlacement::page);
  auto* page = new ObsidianBackground(panel);
  page->setObjectName(QStringLiteral("history-page"));
  QObject::connect(panel, &HistoryPanel::closeRequested, page, &QObject::deleteLater);
  pushPage(page);
}

} // namespace

void connectNoteHistory(NoteEditor& editor, NotesSession& session, std::function<void(QWidget*)> pushPage) {
  // Copied now because destroyed is emitted from the QObject destructor, when the editor can no
  // longer be asked for its id.
  const QString noteId = editor.noteId();
  session.history().noteOpened(noteId);
  QObject::connect(&editor, &QObject::destroyed, &session, [&session, noteId] {
    // Queued behind the editor's own last save, which it leaves to run right after it has gone.
    QTimer::singleShot(0, &session, [&session, noteId] { session.history().noteClosed(noteId); });
  });
  editor.setHistoryHandler([&editor, &session, pushPage = std::move(pushPage)] {
    if (pushPage) {
      openAsPage(editor, session, pushPage);
    } else {
      openBeside(editor, session);
    }
  });
}

} // namespace velmo
