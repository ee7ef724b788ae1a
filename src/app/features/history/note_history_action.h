#pragma once

#include <functional>

class QWidget;

namespace velmo {

class NoteEditor;
class NotesSession;

// Gives the editor's menu entry "History" its panel: over the editor on tablet and desktop, a page of its own
// through `pushPage` on phones (when given). While the editor shows its note the session's history knows the note is
// open (a change from elsewhere then keeps a version first, and closing a changed note keeps one).
void connectNoteHistory(NoteEditor& editor, NotesSession& session, std::function<void(QWidget*)> pushPage = {});

} // namespace velmo
