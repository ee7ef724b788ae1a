// "Import…" from the settings and the sidebar's menu, and the dialogs it runs: the source, the progress and the
// summary with what was skipped.

#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/system/launch_detached.h"
#include "core/ui/note_menu.h"
#include "core/ui/styled_label.h"
#include "features/import/import_flow.h"
#include "features/settings/settings_body.h"
#include "features/vault/vault_sidebar.h"
#include "gui/app/app_gui_fixture.h"
#include "support/named_widgets.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace velmo::testing {
namespace {

// Runs the import against a folder holding one Markdown note that links to a picture which does
// not exist, so a run yields one imported note and one skipped item. The counters show which
// services the dialogs reached.
class ImportGuiTest : public AppGuiTest {
protected:
  void SetUp() override {
    window.resize(1000, 800);
    window.show();
    QFile note(folder.filePath(QStringLiteral("Trip.md")));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("# Trip\n\n- [ ] tickets\n\n![](photos/missing.png)\n");
  }

  // The real import into the offline session, with the folder dialog answered and the log's opening recorded.
  ImportServices services() {
    ImportServices s = ImportServices::forSession(*session);
    // The folder path is captured by value and lives in the stored function, so the coroutine does
    // not depend on this call's locals.
    s.chooseFolder = [path = folder.path()](QWidget*, QString) -> QCoro::Task<std::optional<QString>> {
      co_return path;
    };
    s.newRun = [this](ImportSource source) {
      ++runs;
      return std::make_unique<ImportRun>(*session, std::move(source));
    };
    s.openLog = [this] {
      ++logOpened;
      return true;
    };
    return s;
  }

  // Starts the dialogs and notes when they have all closed.
  void start() {
    // The coroutine takes the fixture and the services as parameters because parameters are moved
    // into its frame, while captures would die with this temporary lambda and leave a suspended
    // coroutine without them.
    launchDetached(QStringLiteral("test.import"), [](ImportGuiTest* self, ImportServices s) -> QCoro::Task<> {
      QCoro::Task<> flow = importWithDialogs(&self->window, std::move(s));
      co_await std::move(flow);
      self->ended = true;
    }(this, services()));
  }

  QWidget* visible(const char* name) { return test::findVisible(window, name); }
  bool waitFor(const char* name) {
    // Ten seconds, since the summary appears only after a real import has run.
    return waitUntil([&] { return visible(name) != nullptr; }, 10000);
  }

  QWidget window;
  OfflineSession session;
  QTemporaryDir folder;
  int runs = 0;
  int logOpened = 0;
  bool ended = false;
};

TEST_F(ImportGuiTest, AFolderImportEndsInASummaryOfWhatWasSkipped) {
  start();
  ASSERT_TRUE(waitFor("import-source-markdown"));
  test::clickCentre(visible("import-source-markdown"));
  ASSERT_TRUE(waitFor("import-done"));
  EXPECT_EQ(session->notes().size(), 1);
  const QList<StyledLabel*> rows = window.findChildren<StyledLabel*>(QStringLiteral("import-skip-row"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows[0]->plainText().contains(QStringLiteral("photos/missing.png")))
      << rows[0]->plainText().toStdString();
  EXPECT_EQ(visible("import-cancel"), nullptr);
  test::clickCentre(visible("import-show-log"));
  EXPECT_EQ(logOpened, 1);
  test::clickCentre(visible("import-done"));
  EXPECT_TRUE(waitUntil([&] { return ended; }, 5000));
  EXPECT_EQ(runs, 1);
}

TEST_F(ImportGuiTest, CancellingTheChoiceOfSourceImportsNothing) {
  start();
  ASSERT_TRUE(waitFor("import-source-cancel"));
  test::clickCentre(visible("import-source-cancel"));
  EXPECT_TRUE(waitUntil([&] { return ended; }, 5000));
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(session->notes().isEmpty());
}

TEST_F(ImportGuiTest, SettingsAndTheSidebarMenuOfferImport) {
  QWidget* importedFrom = nullptr;
  SettingsServices settings;
  // The body asks for the devices as soon as it is built, so this has to be answered even though
  // the test is about import.
  settings.devices = []() -> QCoro::Task<std::vector<NotesDevice>> { co_return std::vector<NotesDevice>{}; };
  settings.importNotes = [&](QWidget* context) { importedFrom = context; };
  auto* body = new SettingsBody(settings, AppSettings::instance(), {}, &window);
  body->show();
  ASSERT_TRUE(waitFor("settings-import"));
  test::clickCentre(visible("settings-import"));
  EXPECT_EQ(importedFrom, body);
  // Otherwise it would stay in the window together with the sidebar built next.
  delete body;

  NotesNav nav;
  QWidget* importedOver = nullptr;
  VaultHooks hooks;
  hooks.openImport = [&](QWidget* target) { importedOver = target; };
  auto* sidebar = new VaultSidebar(*session, nav, session->sync(), hooks, &window);
  sidebar->show();
  ASSERT_TRUE(waitFor("sidebar-menu"));
  test::clickCentre(visible("sidebar-menu"));
  // The menu is a window of its own, so visible(), which looks inside the fixture's window, cannot
  // be used to wait for it.
  ASSERT_TRUE(waitUntil([] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (top->objectName() == QLatin1String("sidebar-menu-panel") && top->isVisible()) return true;
    return false;
  }));
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // Picks the entry by its id instead of by a click, so the test does not depend on where the
    // menu draws it.
    if (auto* menu = qobject_cast<NoteMenu*>(top); menu && menu->isVisible()) menu->choose(QStringLiteral("import"));
  }
  // The hook gets the window, not the sidebar whose menu was used.
  EXPECT_EQ(importedOver, &window);
  delete sidebar;
}

} // namespace
} // namespace velmo::testing
