#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace velmo {

class NotesNav;
class NotesSession;
struct Task;

// What the main screen offers the widget of an area. An empty function means "not in this arrangement".
struct ShellActions {
  // Opens the side drawer; set on tablet and phone, where the area shows a menu button.
  std::function<void()> openDrawer;
  // Closes the side drawer; set only for the sidebar that sits inside the drawer (it closes it after a choice).
  std::function<void()> closeDrawer;
  // Shows a full page over the main screen (phone note pages, phone settings). The shell takes the page over; the
  // page closes by deleting itself (`deleteLater`), which uncovers the page or arrangement beneath. A page whose
  // property `kFollowsLanguage` (core/ui/page_properties.h) is true changes its own texts and stays open when the
  // language changes; the others close with the main screen, which is built anew.
  std::function<void(QWidget*)> pushPage;
  // Tablet and desktop: the editor area's open note takes the keyboard, `typed` (may be empty) as its first keystroke.
  std::function<void(const QString& typed)> typeIntoNote;
};

// The one place that constructs each area of the main screen.
//
// How a feature plugs in: replace the body of its function in shell_areas.cpp with the construction of the
// feature's widget (passing on what it needs from `ShellActions`) and add the feature's library to the DEPS of
// app/app/CMakeLists.txt. The shell decides when an area is created, where it sits and when it is discarded;
// an area widget only has to look after itself (listen to the session, NotesNav and AppSettings as it needs).
// Areas use the session and navigation they are given, never the process-wide instances, so the shell also
// works on a session of its own (tests, the tour).
//
// - sidebar: a new one for the desktop arrangement and for each opening of the drawer.
// - noteList: a new one whenever the width class changes (its menu button and page mode follow the class).
//   On a phone `actions.pushPage` is set: a tapped note opens as a page instead of through NotesNav::openNote.
// - editor / editorEmpty: the editor area's content, rebuilt whenever NotesNav's noteId changes; kept (the same
//   instance) when the window changes between tablet and desktop widths. Not shown on phones. `justCreated`: the
//   user has just made this note (the editor then starts in the title).
// - tasksView: replaces the note list and the editor area in the Today and Tasks sections. `justOpened`: the user
//   has just chosen the section (the view then takes typing in its add field).
// - rescheduleReminders: called with the open tasks when the shell appears and after every data change.
struct ShellAreas {
  static QWidget* sidebar(NotesSession& session, NotesNav& nav, const ShellActions& actions);
  static QWidget* noteList(NotesSession& session, NotesNav& nav, const ShellActions& actions);
  static QWidget* editor(NotesSession& session, NotesNav& nav, const QString& noteId, bool justCreated);
  static QWidget* editorEmpty(NotesSession& session, NotesNav& nav);
  static QWidget* tasksView(NotesSession& session, NotesNav& nav, bool today, const ShellActions& actions,
                            bool justOpened);
  static void rescheduleReminders(const QList<Task>& openTasks);
};

} // namespace velmo
