#pragma once

#include "core/system/liveness.h"
#include "features/vault/vault_hooks.h"

#include <QWidget>

class QListView;
class QStackedWidget;

namespace velmo {

class AppSettings;
class NoteListModel;
class NoteTileDelegate;
class NotesNav;
class NotesSession;
class StyledLabel;
class VButton;
struct Note;

// The notes of the chosen section as a model/view list (only the visible rows cost anything), with its header, the
// search line, the empty states and the trash actions. With `hooks.openDrawer` it shows a menu button; with
// `hooks.pushPage` (phones) a chosen note opens as a page and no row is ever shown selected.
class NoteList : public QWidget {
  Q_OBJECT

public:
  NoteList(NotesSession& session, NotesNav& nav, AppSettings& settings, VaultHooks hooks, QWidget* parent = nullptr);

  QListView* view() const { return view_; }
  NoteListModel& model() const { return *model_; }
  bool asPages() const { return static_cast<bool>(hooks_.pushPage); }

  // The list's actions, as its buttons and keys run them.
  void createNote();
  void openNote(const QString& noteId, bool justCreated = false);
  void emptyTrash();
  void deleteForever(const QString& noteId);
  // Delete on the current row: a note goes to the trash; in the trash, a note or task is deleted for good.
  void trashCurrent();
  // Ctrl+R on a row of the trash: the note or task comes back.
  void restoreCurrent();
  // Opens the card of the found task in `row` of the search results.
  void openFoundTask(int row);

  // Re-reads the section's rows and texts.
  void refresh();

private:
  QString title() const;
  void showSelection();
  QWidget* emptyState();

  NotesSession& session_;
  NotesNav& nav_;
  AppSettings& settings_;
  VaultHooks hooks_;
  StyledLabel* title_;
  VButton* headerButton_;
  StyledLabel* queryLine_;
  StyledLabel* correctionLine_;
  QStackedWidget* body_;
  QListView* view_;
  NoteListModel* model_;
  NoteTileDelegate* delegate_;
  QWidget* empty_ = nullptr;
  int emptyKey_ = -1;
  // The query whose results are shown, and whether their tasks group is unfolded.
  QString shownQuery_;
  bool tasksExpanded_ = false;
  // Set while the list itself moves the current row, so that only the user's moves open notes.
  bool syncingSelection_ = false;
  Liveness liveness_; // last member
};

} // namespace velmo
