#pragma once

#include <QWidget>

namespace velmo {

class NotesNav;
class NotesSession;

// What the editor area shows with no note open: the brand mark, an invitation and a "New note" button that creates
// a note (in the open folder when a folder is chosen) and opens it.
class EditorEmptyState : public QWidget {
  Q_OBJECT

public:
  EditorEmptyState(NotesSession& session, NotesNav& nav, QWidget* parent = nullptr);

private:
  void createNote();

  NotesSession& session_;
  NotesNav& nav_;
};

} // namespace velmo
