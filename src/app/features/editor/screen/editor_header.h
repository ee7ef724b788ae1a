#pragma once

#include "core/store/model.h"

#include <QKeySequence>
#include <QPointer>
#include <QWidget>
#include <functional>

class QBoxLayout;

namespace velmo {

class IconView;
class NoteMenu;
class StyledLabel;
class SyncEngine;
class SyncStatusView;
class VIconButton;

// The row above a note: a back button on phones, the modification time and sync status, the pin mark and the
// note menu (not for a note in the trash).
class EditorHeader : public QWidget {
  Q_OBJECT

public:
  EditorHeader(SyncEngine& sync, QWidget* parent = nullptr);

  // `back`: the phone back action, none elsewhere.
  void showNote(const Note& note, bool phone, bool canGoBack);
  void showMissing(bool phone, bool canGoBack);
  // The open menu, if any (tests choose from it).
  NoteMenu* openMenu() const;
  // The keys of a note menu command ("pin", "move", "export", "trash"): shown in the menu, and working without it
  // while the note is open and not in the trash.
  static QKeySequence shortcutFor(const QString& value);

signals:
  void backRequested();
  // "pin", "move", "export", "pdf", "print", "history" or "trash".
  void menuChosen(const QString& value);

private:
  void popMenu();

  StyledLabel* edited_;
  SyncStatusView* status_;
  IconView* pin_;
  VIconButton* back_;
  VIconButton* more_;
  QBoxLayout* details_;
  bool pinned_ = false;
  QPointer<NoteMenu> menu_;
};

} // namespace velmo
