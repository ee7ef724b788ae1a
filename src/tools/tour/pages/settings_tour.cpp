// The settings as a dialog and as a phone page, the device list loading, failed and loaded, the password editor
// with its hints and errors, and a vault export while it runs and when it is done.

#include "app/notes_shell.h"
#include "core/api/api_exception.h"
#include "core/state/notes_nav.h"
#include "core/state/notes_session.h"
#include "core/system/reminders.h"
#include "features/settings/settings_body.h"
#include "features/settings/settings_screen.h"
#include "integration/session/session_fixture.h"
#include "integration/support/test_service.h"
#include "support/await_task.h"
#include "tour/tour_registry.h"
#include "tour/tour_seed.h"
#include "tour/tour_stage.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <qcoro/qcorotimer.h>

namespace velmo::tour {
namespace {

const QString kNewPassword = QStringLiteral("Autumn orchard lamp 7");

bool english(TourStage& stage) {
  return stage.language() == QLatin1String("en");
}

// This device of a new account, with the shared seed, and a second device of the same account so that the list
// holds one removable row.
test::SessionDevice& accountWithTwoDevices(TourStage& stage, const char* hint) {
  const QString user = stage.freshUser(QString::fromLatin1(hint));
  test::SessionDevice& other = stage.device(user);
  other.signIn();
  test::awaitTask(other->createVault(kPassword));
  test::SessionDevice& here = stage.device(user);
  here.signIn();
  test::awaitTask(here->unlockWithPassword(kPassword));
  seedVault(here.session(), stage.language());
  return here;
}

SettingsServices realServices(NotesSession& session) {
  return SettingsServices::forSession(session, NotesNav::instance(), Reminders::instance());
}

SettingsPlacement placement(TourStage& stage) {
  auto* shell = stage.find<NotesShell>(QStringLiteral("notes-shell"));
  return SettingsPlacement{.closeDrawer = [shell] { shell->closeDrawer(); },
                           .pushPage = [shell](QWidget* page) { shell->pushPage(page); }};
}

// Opens the settings as the sidebar's gear does (a dialog or, on a phone, a page) and lets it settle.
void openSettings(TourStage& stage, SettingsServices services) {
  velmo::openSettings(&stage.window(), std::move(services), placement(stage));
  TourStage::settle();
}

SettingsBody& body(TourStage& stage) {
  return *stage.find<SettingsBody>(QStringLiteral("settings-body"));
}

void waitForDevices(TourStage& stage, SettingsBody::DeviceListState state) {
  TourStage::waitFor([&] { return body(stage).deviceListState() == state; }, "the device list");
  TourStage::settle();
}

void click(TourStage& stage, const QString& name) {
  QWidget* target = stage.find(name);
  QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
  TourStage::settle();
}

void type(TourStage& stage, const QString& name, const QString& text) {
  auto* field = stage.find<QLineEdit>(name);
  field->clear();
  QTest::keyClicks(field, text);
}

void scrollToEnd(TourStage& stage) {
  // The body may still be growing (a section just rebuilt): its height settles first.
  TourStage::settle();
  QScrollBar* bar = stage.find<QScrollArea>(QStringLiteral("settings-scroll"))->verticalScrollBar();
  bar->setValue(bar->maximum());
  TourStage::settle();
}

// Closes the dialog or page; its body refers to the scene's session, which ends with the scene.
void closeSettings(TourStage& stage) {
  click(stage, QStringLiteral("settings-close"));
  TourStage::settle(std::chrono::milliseconds(400));
}

// Lets a toast from an earlier step fade before the next picture.
void waitOutToasts() {
  TourStage::settle(std::chrono::milliseconds(3600));
}

void dialogScenes(TourStage& stage) {
  test::SessionDevice& device = accountWithTwoDevices(stage, "settings");
  stage.setWidth(kDesktop);
  stage.mount(device.session());
  openSettings(stage, realServices(device.session()));
  waitForDevices(stage, SettingsBody::DeviceListState::loaded);
  stage.captureAt(QStringLiteral("settings-dialog"), kDesktop);
  scrollToEnd(stage);
  stage.captureAt(QStringLiteral("settings-dialog-end"), kDesktop);
  closeSettings(stage);

  // A tablet still gets the dialog.
  stage.setWidth(kTablet);
  openSettings(stage, realServices(device.session()));
  waitForDevices(stage, SettingsBody::DeviceListState::loaded);
  stage.captureAt(QStringLiteral("settings-dialog"), kTablet);
  closeSettings(stage);
}

void pageScenes(TourStage& stage) {
  test::SessionDevice& device = accountWithTwoDevices(stage, "settings-page");
  stage.setWidth(kPhone);
  stage.mount(device.session());
  openSettings(stage, realServices(device.session()));
  waitForDevices(stage, SettingsBody::DeviceListState::loaded);
  stage.captureAt(QStringLiteral("settings-page"), kPhone);
  click(stage, QStringLiteral("settings-password-open"));
  stage.captureAt(QStringLiteral("settings-page-password"), kPhone);
  scrollToEnd(stage);
  stage.captureAt(QStringLiteral("settings-page-end"), kPhone);
  closeSettings(stage);
}

void deviceScenes(TourStage& stage) {
  test::SessionDevice& device = accountWithTwoDevices(stage, "settings-devices");
  stage.setWidth(kDesktop);
  stage.mount(device.session());

  // A frozen service accepts the request and never answers: the list stays in its loading state.
  stage.service().suspend();
  openSettings(stage, realServices(device.session()));
  stage.captureAt(QStringLiteral("settings-devices-loading"), kDesktop);
  stage.service().resume();
  waitForDevices(stage, SettingsBody::DeviceListState::loaded);
  closeSettings(stage);

  stage.service().stop();
  openSettings(stage, realServices(device.session()));
  waitForDevices(stage, SettingsBody::DeviceListState::failed);
  stage.captureAt(QStringLiteral("settings-devices-failed"), kDesktop);
  stage.service().start();
  click(stage, QStringLiteral("devices-retry"));
  waitForDevices(stage, SettingsBody::DeviceListState::loaded);
  closeSettings(stage);

  // Every kind of row at once: a phone that never connected, Linux and macOS computers, a long name.
  const bool en = english(stage);
  const QDateTime now = QDateTime::currentDateTime();
  SettingsServices services = realServices(device.session());
  const std::vector<NotesDevice> devices{
      {QStringLiteral("d1"), en ? QStringLiteral("Work laptop") : QStringLiteral("Рабочий ноутбук"),
       QStringLiteral("windows"), now.addSecs(-40), true},
      {QStringLiteral("d2"), QStringLiteral("Pixel 8"), QStringLiteral("android"), std::nullopt, false},
      {QStringLiteral("d3"), QStringLiteral("fedora-workstation"), QStringLiteral("linux"), now.addDays(-3), false},
      {QStringLiteral("d4"),
       en ? QStringLiteral("The old family computer in the living room by the window")
          : QStringLiteral("Старый семейный компьютер в гостиной у окна, который давно пора сменить"),
       QStringLiteral("macos"), now.addSecs(-2 * 3600), false}};
  services.devices = [devices]() -> QCoro::Task<std::vector<NotesDevice>> { co_return devices; };
  // The dialog, then the same dialog on a window made narrow while it is open, then the page of a phone.
  openSettings(stage, services);
  waitForDevices(stage, SettingsBody::DeviceListState::loaded);
  stage.captureAt(QStringLiteral("settings-devices"), kDesktop);
  stage.captureAt(QStringLiteral("settings-devices-narrowed"), kPhone);
  closeSettings(stage);
  openSettings(stage, std::move(services));
  waitForDevices(stage, SettingsBody::DeviceListState::loaded);
  stage.captureAt(QStringLiteral("settings-devices"), kPhone);
  closeSettings(stage);
}

void passwordScenes(TourStage& stage) {
  test::SessionDevice& device = accountWithTwoDevices(stage, "settings-password");
  stage.setWidth(kDesktop);
  stage.mount(device.session());
  openSettings(stage, realServices(device.session()));
  waitForDevices(stage, SettingsBody::DeviceListState::loaded);
  click(stage, QStringLiteral("settings-password-open"));
  stage.captureAt(QStringLiteral("settings-password"), kDesktop);

  type(stage, QStringLiteral("password-new"), QStringLiteral("short"));
  type(stage, QStringLiteral("password-repeat"), QStringLiteral("shorter"));
  TourStage::settle();
  stage.captureAt(QStringLiteral("settings-password-hints"), kDesktop);

  // A frozen service holds the change in its busy state; once it answers, the change goes through.
  type(stage, QStringLiteral("password-new"), kNewPassword);
  type(stage, QStringLiteral("password-repeat"), kNewPassword);
  stage.service().suspend();
  click(stage, QStringLiteral("settings-password-save"));
  stage.captureAt(QStringLiteral("settings-password-saving"), kDesktop);
  stage.service().resume();
  TourStage::waitFor([&] { return !body(stage).isEditingPassword(); }, "the password change");
  TourStage::settle();
  stage.captureAt(QStringLiteral("settings-password-changed"), kDesktop);
  waitOutToasts();

  // No connection: the change fails with the connection message and the typed password stays.
  click(stage, QStringLiteral("settings-password-open"));
  type(stage, QStringLiteral("password-new"), kPassword);
  type(stage, QStringLiteral("password-repeat"), kPassword);
  stage.service().stop();
  click(stage, QStringLiteral("settings-password-save"));
  TourStage::waitFor([&] { return !body(stage).isSavingPassword(); }, "the failed password change");
  TourStage::settle();
  stage.captureAt(QStringLiteral("settings-password-offline"), kDesktop);
  stage.service().start();
  closeSettings(stage);

  // Another device changing the password between this one's read and write is a race the tour cannot time, so the
  // service's 409 answer is played here.
  SettingsServices services = realServices(device.session());
  services.changePassword = [](QString) -> QCoro::Task<> {
    throw ApiException(QStringLiteral("CONFLICT"), QStringLiteral("vault version changed"), 409);
    co_return;
  };
  openSettings(stage, std::move(services));
  waitForDevices(stage, SettingsBody::DeviceListState::loaded);
  click(stage, QStringLiteral("settings-password-open"));
  type(stage, QStringLiteral("password-new"), kNewPassword);
  type(stage, QStringLiteral("password-repeat"), kNewPassword);
  click(stage, QStringLiteral("settings-password-save"));
  TourStage::waitFor([&] { return !body(stage).isSavingPassword(); }, "the refused password change");
  TourStage::settle();
  stage.captureAt(QStringLiteral("settings-password-conflict"), kDesktop);
  closeSettings(stage);
}

// The real export, held after a first report until `held` turns false (its parameters live in the coroutine).
QCoro::Task<ExportResult> heldExport(std::function<QCoro::Task<ExportResult>(QString, ExportProgress)> real,
                                     std::shared_ptr<bool> held, QString folder, ExportProgress progress) {
  progress(2, 5);
  while (*held) {
    QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(20));
    co_await pause;
  }
  QCoro::Task<ExportResult> exporting = real(folder, progress);
  co_return co_await exporting;
}

void exportScenes(TourStage& stage) {
  test::SessionDevice& device = accountWithTwoDevices(stage, "settings-export");
  stage.setWidth(kDesktop);
  stage.mount(device.session());
  QTemporaryDir documents(QDir::temp().filePath(QStringLiteral("Documents-XXXXXX")));
  const auto held = std::make_shared<bool>(true);
  SettingsServices services = realServices(device.session());
  services.chooseFolder = [path = documents.path()](QWidget*, QString) -> QCoro::Task<std::optional<QString>> {
    co_return path;
  };
  services.exportVault = [real = services.exportVault, held](QString folder, ExportProgress progress) {
    return heldExport(real, held, std::move(folder), std::move(progress));
  };
  openSettings(stage, std::move(services));
  waitForDevices(stage, SettingsBody::DeviceListState::loaded);
  click(stage, QStringLiteral("settings-export"));
  TourStage::waitFor([&] { return body(stage).isExporting(); }, "the export to start");
  scrollToEnd(stage);
  stage.captureAt(QStringLiteral("settings-export-running"), kDesktop);
  *held = false;
  TourStage::waitFor([&] { return !body(stage).isExporting(); }, "the export to end");
  scrollToEnd(stage);
  stage.captureAt(QStringLiteral("settings-export-done"), kDesktop);
  closeSettings(stage);
}

const bool registered = addFeature(60, QStringLiteral("settings"),
                                   {{QStringLiteral("settings-dialog"), dialogScenes},
                                    {QStringLiteral("settings-page"), pageScenes},
                                    {QStringLiteral("settings-devices"), deviceScenes},
                                    {QStringLiteral("settings-password"), passwordScenes},
                                    {QStringLiteral("settings-export"), exportScenes}});

} // namespace
} // namespace velmo::tour
