#pragma once

#include "core/document/name_table.h"
#include "core/store/model.h"

#include <QKeySequence>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string_view>

class QBoxLayout;

namespace velmo {

class IconView;
class NoteMenu;
class StyledLabel;
class SyncEngine;
class SyncStatusView;
class VIconButton;

// What the note menu offers.
enum class NoteAction { pin, move, exportMarkdown, exportPdf, print, history, trash };

// The one table of the menu's entry values, in the enum's order.
inline constexpr std::array<std::string_view, 7> kNoteActionNames = {"pin",   "move",    "export", "pdf",
                                                                     "print", "history", "trash"};

constexpr std::string_view noteActionName(NoteAction action) {
  return kNoteActionNames[static_cast<std::size_t>(action)];
}
constexpr std::optional<NoteAction> noteActionNamed(std::string_view name) {
  return enumNamed<NoteAction>(kNoteActionNames, name);
}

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
  static QKeySequence shortcutFor(NoteAction action);

signals:
  void backRequested();
  void menuChosen(velmo::NoteAction action);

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
