#pragma once

#include "core/system/liveness.h"
#include "features/palette/palette_entry.h"

#include <QCoroTask>
#include <QObject>
#include <vector>

namespace velmo {

class NoteEditor;
class NotesNav;
class NotesSession;
class NotesShell;
class PaletteIndex;
class PaletteShortcut;
struct PaletteActions;

// The command palette of the main screen: its index of the vault, its keys, and what its commands and choices do
// in the shell's current arrangement (a note opens as a page on phones, in the editor area otherwise).
class ShellPalette : public QObject {
  Q_OBJECT

public:
  ShellPalette(NotesShell& shell, NotesSession& session, NotesNav& nav);
  ~ShellPalette() override;

  void open(PaletteMode mode);
  PaletteIndex& index() const { return *index_; }
  std::vector<PaletteCommand> commands() const;

private:
  QCoro::Task<> run(PaletteMode mode);
  PaletteActions actions() const;
  NoteEditor* openEditor() const;
  void openNote(const QString& noteId);
  void openTask(const QString& taskId);
  void newNote();
  void newTask();

  NotesShell& shell_;
  NotesSession& session_;
  NotesNav& nav_;
  PaletteIndex* index_;
  PaletteShortcut* keys_;
  Liveness liveness_;
};

} // namespace velmo
