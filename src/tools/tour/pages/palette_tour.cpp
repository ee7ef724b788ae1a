// The command palette over the main screen: everything (Ctrl+K) with and without a query, and notes only (Ctrl+P),
// at every width.

#include "app/notes_shell.h"
#include "app/shell_palette.h"
#include "core/state/notes_nav.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_search_field.h"
#include "features/palette/command_palette.h"
#include "features/palette/palette_index.h"
#include "integration/session/session_fixture.h"
#include "support/await_task.h"
#include "support/named_widgets.h"
#include "tour/tour_registry.h"
#include "tour/tour_seed.h"
#include "tour/tour_stage.h"

namespace velmo::tour {
namespace {

// Photographs the command palette over an open note in three forms at three widths, nine pictures
// in all. One seeded account serves them all, so each round must leave the window as it found it:
// capturePalette waits for the shell and the index, opens the palette, types the query, takes the
// picture and waits until every overlay is gone.
NotesShell& shell(TourStage& stage) {
  return *stage.find<NotesShell>(QStringLiteral("notes-shell"));
}

CommandPalette* shownPalette(TourStage& stage) {
  for (VDialogOverlay* overlay : stage.window().findChildren<VDialogOverlay*>()) {
    // A dismissed overlay can remain a child of the window while it closes; skipping it keeps the
    // previous palette from being taken for the new one.
    if (overlay->isClosing()) continue;
    if (auto* palette = overlay->findChild<CommandPalette*>()) return palette;
  }
  return nullptr;
}

void capturePalette(TourStage& stage, PaletteMode mode, const QString& query, const QString& name, int width) {
  TourStage::waitFor([&] { return stage.find<NotesShell>(QStringLiteral("notes-shell")) != nullptr; }, "the shell");
  // With the index ready before the palette opens, the results do not depend on how fast it was
  // built.
  TourStage::waitFor([&] { return shell(stage).palette().index().isReady(); }, "the palette's index");
  shell(stage).palette().open(mode);
  TourStage::waitFor([&] { return shownPalette(stage) != nullptr; }, "the palette");
  // An empty query types nothing, which leaves the palette as it opened.
  test::typeText(shownPalette(stage)->field(), query);
  TourStage::settle();
  stage.captureAt(name, width);
  for (VDialogOverlay* overlay : stage.window().findChildren<VDialogOverlay*>())
    overlay->dismiss();
  // Dismissing is not instant, so the next round starts only when no overlay is left.
  TourStage::waitFor([&] { return stage.window().findChildren<VDialogOverlay*>().isEmpty(); }, "the palette closed");
}

void paletteScenes(TourStage& stage) {
  test::SessionDevice& device = stage.device(stage.freshUser(QStringLiteral("palette")));
  device.signIn();
  test::awaitTask(device->createVault(kPassword));
  const SeededVault seeded = seedVault(device.session(), stage.language());
  stage.mount(device.session());
  NotesNav::instance().openNote(seeded.openNote);
  const bool en = stage.language() == QLatin1String("en");
  for (const int width : {kDesktop, kTablet, kPhone}) {
    stage.setWidth(width);
    capturePalette(stage, PaletteMode::everything, {}, QStringLiteral("palette"), width);
    // The query follows the stage's language because the vault was seeded in that language.
    capturePalette(stage, PaletteMode::everything, en ? QStringLiteral("book") : QStringLiteral("за"),
                   QStringLiteral("palette-results"), width);
    capturePalette(stage, PaletteMode::notes, en ? QStringLiteral("li") : QStringLiteral("ли"),
                   QStringLiteral("palette-notes"), width);
  }
}

const bool registered = addFeature(25, QStringLiteral("palette"), {{QStringLiteral("palette"), paletteScenes}});

} // namespace
} // namespace velmo::tour
