#pragma once

#include "core/store/model.h"

#include <functional>

class QWidget;

namespace velmo {

class NotesNav;
class NotesSession;

struct TaskCardHooks {
  // Opens a note as a page of its own (phones); none: through NotesNav.
  std::function<void(const QString& noteId)> openNotePage;
};

// Opens the card of `task` over the window of `context`: a 520-wide dialog on tablets and desktops, a sheet rising
// from the bottom on phones. Returns at once; the card closes itself.
void showTaskCard(QWidget* context, const Task& task, NotesSession& session, NotesNav& nav, TaskCardHooks hooks = {});

} // namespace velmo
