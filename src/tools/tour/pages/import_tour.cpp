// Import: the choice of source, the dialog while the files are read and while notes are written, and the summary
// with what was left out.

#include "core/state/notes_session.h"
#include "core/system/launch_detached.h"
#include "core/ui/styled_label.h"
#include "features/import/import_flow.h"
#include "integration/session/session_fixture.h"
#include "support/await_task.h"
#include "tour/tour_registry.h"
#include "tour/tour_seed.h"
#include "tour/tour_stage.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace velmo::tour {
namespace {

// Runs one whole import of a generated Markdown folder and photographs the dialogs on the way. The
// scene signs in a fresh account, creates and seeds its vault, fills a temporary folder, then
// starts the flow detached and steers it from outside by clicking widgets and polling for the next
// state. The folder choice and the opening of the log get fixed answers; the other services come
// from the session. The folder must be complete before the source is clicked, because the flow
// reads it from then on.
test::SessionDevice& account(TourStage& stage, const char* hint) {
  test::SessionDevice& device = stage.device(stage.freshUser(QString::fromLatin1(hint)));
  device.signIn();
  test::awaitTask(device->createVault(kPassword));
  seedVault(device.session(), stage.language());
  return device;
}

// Parent folders are made first, because QFile creates a file but not its path. An existing file
// is truncated.
void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

// A folder another notes app might have written: notes in folders, a picture, and links that cannot be taken.
void writeFolder(const QString& root, int extraNotes) {
  // Of the two pictures named here only bridge.png is written below. The plan link climbs two
  // levels from Trips, which ends above root.
  write(root + QStringLiteral("/Trips/Porto.md"),
        "---\ntags: [\"travel\"]\n---\n# Porto\n\n- [x] tickets\n- [ ] hotel\n\n![](photos/bridge.png)\n\n"
        "![](photos/missing.jpg)\n\n[plan](../../elsewhere/plan.pdf)\n");
  QFile big(root + QStringLiteral("/Trips/photos/panorama.png"));
  QDir().mkpath(QFileInfo(big).absolutePath());
  big.open(QIODevice::WriteOnly);
  // 30 << 20 is 31457280 bytes, or 30 MiB; resize sets that length without building the bytes in
  // memory.
  big.resize(30 << 20);
  big.close();
  write(root + QStringLiteral("/Trips/photos/bridge.png"), QByteArray(64, 'p'));
  write(root + QStringLiteral("/Trips/Lisbon.md"), "# Lisbon\n\n![](photos/panorama.png)\n\nTrams and tiles.\n");
  for (int i = 0; i < extraNotes; ++i) {
    write(root + QStringLiteral("/Archive/Note %1.md").arg(i), "# Note " + QByteArray::number(i) + "\n\nWords.\n");
  }
}

ImportServices services(NotesSession& session, const QString& folder) {
  ImportServices services = ImportServices::forSession(session);
  services.chooseFolder = [folder](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { co_return folder; };
  services.openLog = [] { return true; };
  return services;
}

void click(TourStage& stage, const QString& name) {
  QWidget* target = stage.find(name);
  QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

bool shown(TourStage& stage, const QString& name) {
  // findChildren also returns hidden widgets, so visibility is checked for each. No match gives
  // false, which lets waitFor keep asking.
  for (QWidget* widget : stage.window().findChildren<QWidget*>(name)) {
    if (widget->isVisible()) return true;
  }
  return false;
}

// "Notes: 120 of 20002" once some notes are written.
bool writing(TourStage& stage) {
  // The count must start with 1 to 9, so "0 of 20002" does not match and "120 of 20002" does.
  static const QRegularExpression kCount(QStringLiteral("[1-9]\\d* (из|of) "));
  return kCount.match(stage.find<StyledLabel>(QStringLiteral("import-status"))->plainText()).hasMatch();
}

void importScenes(TourStage& stage) {
  test::SessionDevice& device = account(stage, "import");
  QTemporaryDir folder;
  // Enough notes that reading and writing each last long enough to be seen.
  writeFolder(folder.path(), 20000);
  stage.setWidth(kDesktop);
  stage.mount(device.session());
  // Awaiting the import here would hang the scene: the flow needs the click on a source further
  // down to go on.
  launchDetached(QStringLiteral("tour.import"),
                 importWithDialogs(&stage.window(), services(device.session(), folder.path())));
  TourStage::settle();
  stage.captureAt(QStringLiteral("import-source"), kDesktop);
  stage.captureAt(QStringLiteral("import-source"), kPhone);
  stage.setWidth(kDesktop);
  click(stage, QStringLiteral("import-source-markdown"));
  TourStage::waitFor([&] { return shown(stage, QStringLiteral("import-progress")); }, "the import dialog");
  stage.captureAt(QStringLiteral("import-reading"), kDesktop);
  TourStage::waitFor([&] { return writing(stage); }, "notes being written");
  stage.captureAt(QStringLiteral("import-writing"), kDesktop);
  TourStage::waitFor([&] { return shown(stage, QStringLiteral("import-done")); }, "the summary",
                     std::chrono::seconds(60));
  TourStage::settle();
  stage.captureAt(QStringLiteral("import-summary"), kDesktop);
  stage.captureAt(QStringLiteral("import-summary"), kPhone);
  // The summary is closed before the scene returns, when QTemporaryDir removes the folder.
  click(stage, QStringLiteral("import-done"));
  TourStage::settle();
}

const bool registered = addFeature(65, QStringLiteral("import"), {{QStringLiteral("import"), importScenes}});

} // namespace
} // namespace velmo::tour
