#pragma once

#include <QString>

class QWidget;

namespace velmo {

class NotesNav;
class NotesSession;
class VToast;
struct TagChange;

// What a rename or deletion of a tag did, in a sentence: Tag “x” renamed in 5 notes.
QString tagChangeMessage(const TagChange& change);

// Tells in a toast what `change` did, with an Undo that puts each note's tags back through the session. When the tag
// was the one listed (`wasListed`) and the list still shows where the change sent it, the undo lists the tag again.
// Null when the change touched no note; the offer goes with the toast.
VToast* offerTagUndo(QWidget* context, NotesSession& session, NotesNav& nav, const TagChange& change, bool wasListed);

} // namespace velmo
