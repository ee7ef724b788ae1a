#pragma once

#include "app/editor_area.h"
#include "app/shell_areas.h"
#include "core/ui/v_layout.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

class QHBoxLayout;

namespace velmo {

class NotesNav;
class NotesSession;
class ObsidianBackground;
class ShellDrawer;
class ShellPalette;
struct HandoverPending;

// The main screen, shown while the vault is open. It arranges the areas by the window's width class:
//
//   desktop  sidebar | note list (340) | editor area      (Today/Tasks: sidebar | tasks view)
//   tablet   note list (320) | editor area                (Today/Tasks: tasks view)   + drawer with the sidebar
//   phone    note list (notes open as pages)              (Today/Tasks: tasks view)   + drawer with the sidebar
//
// Each area is built in exactly one place, ShellAreas (shell_areas.h says how a feature plugs in). The shell
// rearranges when NotesNav or the width class changes and leaves everything else to the areas themselves.
// It also follows the session: reminders are rescheduled after every data change, and each pending key-handover
// request is offered once in an approval dialog.
class NotesShell : public QWidget {
  Q_OBJECT

public:
  static constexpr int kSidebarWidth = 264;
  static constexpr int kDesktopListWidth = 340;
  static constexpr int kTabletListWidth = 320;

  NotesShell(NotesSession& session, NotesNav& nav, QWidget* parent = nullptr);
  ~NotesShell() override;

  // The width class the areas are arranged for.
  VLayout arrangement() const { return arrangement_.layout; }

  void openDrawer();
  void closeDrawer();
  bool isDrawerOpen() const;
  // The drawer overlay (hidden while closed).
  ShellDrawer* drawer() const { return drawer_; }
  // The command palette (Ctrl+K, Ctrl+P) and its index of the vault.
  ShellPalette& palette() const { return *palette_; }

  // The areas of the current arrangement (none where the arrangement has no such area).
  QWidget* sidebar() const { return sidebar_; }
  QWidget* noteList() const { return noteList_; }
  EditorArea* editorArea() const { return editorArea_; }
  QWidget* tasksView() const { return tasksView_; }

  // Shows a full page over the arrangement; see ShellActions::pushPage.
  void pushPage(QWidget* page);
  // The page on top, or none.
  QWidget* topPage() const;
  // Hands over the pages that stay open when the main screen is rebuilt for another language (see
  // ShellActions::pushPage); the others go with this shell.
  QList<QWidget*> takeLastingPages();

signals:
  // Once, after the shell's first frame has been painted.
  void firstFrame();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  struct Arrangement {
    VLayout layout = VLayout::desktop;
    bool tasks = false;
    bool today = false;
    bool operator==(const Arrangement&) const = default;
  };

  Arrangement wanted() const;
  void arrange();
  QWidget* divider();
  ShellActions actions(bool inDrawer) const;

  void onSession();
  void offerHandover(const HandoverPending& request);

  NotesSession& session_;
  NotesNav& nav_;
  ObsidianBackground* background_;
  QWidget* row_;
  QHBoxLayout* rowLayout_;
  ShellDrawer* drawer_;
  ShellPalette* palette_;
  QList<QPointer<QWidget>> pages_;

  Arrangement arrangement_;
  bool arranged_ = false;
  QPointer<QWidget> sidebar_;
  QPointer<QWidget> noteList_;
  QPointer<EditorArea> editorArea_;
  QMetaObject::Connection navWatch_;
  QMetaObject::Connection sessionWatch_;
  QPointer<QWidget> tasksView_;

  QSet<QString> shownHandovers_;
  qint64 lastChange_ = -1;
  bool painted_ = false;
};

} // namespace velmo
