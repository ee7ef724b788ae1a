#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace velmo {

class NotesNav;
class NotesSession;

// Phones: opens one note as a full page over the main screen (through `pushPage`). The navigation's noteId is the
// note while the page is up and none once it has closed, so a later wider window shows the editor's empty state.
// A note the user has just made opens with the caret in its title.
void openNotePage(const QString& noteId, NotesSession& session, NotesNav& nav,
                  const std::function<void(QWidget*)>& pushPage, bool justCreated = false);

} // namespace velmo
