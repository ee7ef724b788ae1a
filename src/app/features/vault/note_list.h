#pragma once

#include "core/state/notes_nav.h"
#include "core/system/liveness.h"
#include "features/vault/vault_hooks.h"

#include <QWidget>
#include <functional>

class QListView;
class QStackedWidget;

namespace velmo {

class AppSettings;
class NoteListModel;
class NoteTileDelegate;
class NotesSession;
class StyledLabel;
class VButton;
struct Note;

// The notes of the chosen section as a model/view list (only the visible rows cost anything), with its header, the
// search line, the empty states and the trash actions. With `hooks.openDrawer` it shows a menu button; with
// `hooks.pushPage` (phones) a chosen note opens as a page and no row is ever shown selected.
//
// Search results have a view of their own beside the section's: a vault may hold 100,000 notes, and rereading and
// laying out all of them every time the search field empties would stall typing. The section's rows are read again
// only when the session changed or another section is chosen.
class NoteList : public QWidget {
  Q_OBJECT

public:
  NoteList(NotesSession& session, NotesNav& nav, AppSettings& settings, VaultHooks hooks, QWidget* parent = nullptr);

  // The view and the rows shown: the search results in the search section, the section's notes otherwise.
  QListView* view() const;
  NoteListModel& model() const;
  bool asPages() const { return static_cast<bool>(hooks_.pushPage); }
  // Whether the note is the one open beside the list.
  bool isOpen(const QString& noteId) const;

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
  // One list: its view, rows and painter.
  struct Pane {
    QListView* view = nullptr;
    NoteListModel* model = nullptr;
    NoteTileDelegate* delegate = nullptr;
  };

  Pane makePane(const QString& objectName);
  const Pane& shownPane() const;
  // Reads the section's notes into the notes pane unless it holds them as the session has them already.
  void readSectionRows(NotesSection section);
  // Replaces the pane's rows, keeping the row at the top where it was when it is still listed.
  void keepingTopRow(const Pane& pane, const std::function<void()>& replaceRows);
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
  Pane notes_; // the section's notes (and the trash's tasks)
  Pane found_; // search results
  // Which section's rows the notes pane holds ("" for none yet), and the session's notes version they were read at.
  QString notesKey_;
  std::optional<quint64> notesVersion_; // of the rows read for notesKey_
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
