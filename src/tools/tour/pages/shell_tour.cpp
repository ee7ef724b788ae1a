// The main screen on a seeded account, at every width, with the side drawer closed and open.

#include "app/notes_shell.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "integration/session/session_fixture.h"
#include "support/await_task.h"
#include "tour/tour_registry.h"
#include "tour/tour_seed.h"
#include "tour/tour_stage.h"

namespace velmo::tour {
namespace {

NotesShell& shell(TourStage& stage) {
  return *stage.find<NotesShell>(QStringLiteral("notes-shell"));
}

// The order is fixed: the vault must exist before it is seeded, and openNote needs the id that
// seedVault returns.
void shellScenes(TourStage& stage) {
  test::SessionDevice& device = stage.device(stage.freshUser(QStringLiteral("shell")));
  device.signIn();
  test::awaitTask(device->createVault(kPassword));
  const SeededVault seeded = seedVault(device.session(), stage.language());
  stage.mount(device.session());
  NotesNav::instance().openNote(seeded.openNote);
  stage.capture(QStringLiteral("shell"));

  for (const int width : {kTablet, kPhone}) {
    stage.setWidth(width);
    // Opened after the resize; captureAt then sets the same width again and settles for 350 ms, so
    // the drawer has that time to slide in before the picture.
    shell(stage).openDrawer();
    stage.captureAt(QStringLiteral("shell-drawer"), width);
    shell(stage).closeDrawer();
    stage.settle();
  }
  NotesNav::instance().openSection(NotesSection::today);
  stage.capture(QStringLiteral("shell-today"));
}

// Initialised before main, so the entry is in place when runTour calls features(); 20 sorts it
// ahead of the vault scenes at 30.
const bool registered = addFeature(20, QStringLiteral("shell"), {{QStringLiteral("shell"), shellScenes}});

} // namespace
} // namespace velmo::tour
