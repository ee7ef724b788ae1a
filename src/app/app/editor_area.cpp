/*
 * Keeps one content widget in step with the open note: a navigation change leads to refresh, which
 * swaps the widget only if the note id differs.
 */
#include "app/editor_area.h"

#include "app/shell_areas.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "features/editor/screen/note_editor.h"

#include <QVBoxLayout>

namespace velmo {

EditorArea::EditorArea(NotesSession& session, NotesNav& nav, QWidget* parent)
    : QWidget(parent), session_(session), nav_(nav) {
  setObjectName(QStringLiteral("shell-editor-area"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  connect(&nav_, &NotesNav::changed, this, &EditorArea::refresh);
  // The id must arrive before the navigation change that opens the note, or refresh builds the
  // editor without the just-created flag.
  connect(&session_, &NotesSession::noteCreated, this, [this](const QString& id) { created_ = id; });
  refresh();
}

void EditorArea::typeIntoNote(const QString& typed) {
  if (auto* editor = qobject_cast<NoteEditor*>(content_.data())) editor->typeIntoBody(typed);
}

void EditorArea::refresh() {
  // Without built_, a start with no open note would equal the empty shown_ and no content would be
  // built.
  if (built_ && shown_ == nav_.noteId()) return;
  built_ = true;
  shown_ = nav_.noteId();
  // The old content may be the sender of this change (an editor closing its own note): it goes once control
  // has left it.
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  const bool justCreated = shown_ && shown_ == created_;
  created_.reset();
  content_ =
      shown_ ? ShellAreas::editor(session_, nav_, *shown_, justCreated) : ShellAreas::editorEmpty(session_, nav_);
  layout()->addWidget(content_);
}

} // namespace velmo
