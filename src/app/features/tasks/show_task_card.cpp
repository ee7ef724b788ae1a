#include "features/tasks/show_task_card.h"

#include "core/ui/v_dialog.h"
#include "core/ui/v_layout.h"
#include "features/tasks/task_card.h"

namespace velmo {

namespace {
constexpr int kCardWidth = 520;
} // namespace

void showTaskCard(QWidget* context, const Task& task, NotesSession& session, NotesNav& nav, TaskCardHooks hooks) {
  const bool phone = layoutOf(context) == VLayout::phone;
  auto builder = [task, &session, &nav, hooks, phone](VDialogCloser<bool> closer) -> QWidget* {
    TaskCard::Context card{.session = session, .nav = nav, .phone = phone, .openNotePage = hooks.openNotePage};
    return new TaskCard(task, card, [closer] { closer.dismiss(); });
  };
  VDialogOptions options;
  options.width = kCardWidth;
  options.sheet = phone;
  // Nobody waits for the card: it saves or trashes through the session and closes itself.
  showVDialog<bool>(context, builder, options);
}

} // namespace velmo
