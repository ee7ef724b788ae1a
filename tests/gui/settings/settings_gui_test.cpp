/*
 * Tests the settings at three levels: a bare body over fake services, the dialog or phone page
 * opened by openSettings(), and a body wired to a real session, navigation and reminders. The fake
 * logs requests, and its gates hold the device list and the password change until the test
 * releases them, which makes the loading and saving states observable. A gate wakes just the calls
 * waiting at that moment, so a reloaded list needs another open(). Language and switches live in
 * one process-wide AppSettings object, so tests set what they depend on and look widgets up again
 * after a change.
 */
#include "app/notes_shell.h"
#include "app/velmo_notes_app.h"
#include "core/api/api_exception.h"
#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/system/reminders.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_dialog.h"
#include "core/ui/v_progress_bar.h"
#include "core/ui/v_segmented.h"
#include "core/ui/v_toast.h"
#include "core/ui/v_toggle.h"
#include "features/onboarding/password_field.h"
#include "features/settings/device_row.h"
#include "features/settings/settings_body.h"
#include "features/settings/settings_screen.h"
#include "gui/app/app_gui_fixture.h"
#include "platform/notifications/recording_notification_service.h"
#include "support/await_task.h"
#include "support/named_widgets.h"

#include <QScrollArea>
#include <QTest>
#include <qcoro/qcorosignal.h>

namespace velmo::testing {
namespace {

// Has to pass the form's own checks, since the tests expect the save button to become active once
// it is typed into both fields.
const QString kGoodPassword = QStringLiteral("Wine cellar road 42");

// Lets a test decide when an awaited call of the fake services finishes. The signal reaches a waiter through the
// event loop and only while the gate exists: a waiter still suspended when the gate is destroyed is never resumed,
// and its coroutine frames (with those of the screen's call above it) are never freed. So the fixture opens every
// gate and lets the waiters finish before the fake goes away.
class Gate : public QObject {
  Q_OBJECT

public:
  // Nothing is remembered: a wait() begun after this call suspends until the next open().
  void open() { emit opened(); }
  bool hasWaiters() const { return waiters_ > 0; }
  QCoro::Task<> wait() {
    // Raised before suspending and lowered after resuming, so hasWaiters() is true from the moment
    // a call reaches the gate until its coroutine runs on.
    ++waiters_;
    co_await qCoro(this, &Gate::opened);
    --waiters_;
  }

signals:
  void opened();

private:
  int waiters_ = 0;
};

// Takes current before lastSeen, while NotesDevice is filled with lastSeen before current. An
// empty lastSeen stands for a device that was never seen.
NotesDevice device(const QString& id, const QString& name, const QString& platform, bool current,
                   std::optional<QDateTime> lastSeen) {
  return NotesDevice{id, name, platform, lastSeen, current};
}

// Services whose answers the test steers, with a log of what the screen asked for.
struct FakeServices {
  Gate devicesGate;
  // Read after the gate opens, like passwordFailure, so a test may still change it while the call
  // waits; removeFailure is read at once.
  bool devicesFail = false;
  std::vector<NotesDevice> devices;
  std::optional<ApiException> removeFailure;
  std::optional<ApiException> passwordFailure;
  Gate passwordGate;
  // Requests in the order they were made, the basis for the checks on order and repetition.
  QStringList log;

  // The functions that log or wait hold a pointer to this object, so it must stay in place and
  // outlive their use.
  SettingsServices services() {
    SettingsServices s;
    s.accountName = [] { return std::optional<QString>(QStringLiteral("Anna Lee")); };
    // The calls that suspend are members, not coroutine lambdas: a lambda's captures live in the screen's copy of
    // the services and die with the screen, while the fake outlives it.
    s.devices = [this] { return listDevices(); };
    // Does not suspend, so it finishes within the call and its captures cannot go away underneath
    // it.
    s.removeDevice = [this](QString id) -> QCoro::Task<> {
      log << QStringLiteral("remove ") + id;
      if (removeFailure) throw *removeFailure;
      co_return;
    };
    s.changePassword = [this](QString password) { return changePassword(std::move(password)); };
    s.cancelReminders = [this]() -> QCoro::Task<> {
      log << QStringLiteral("cancel reminders");
      co_return;
    };
    s.rescheduleReminders = [this]() -> QCoro::Task<> {
      log << QStringLiteral("reschedule reminders");
      co_return;
    };
    s.resetNavigation = [this] { log << QStringLiteral("reset navigation"); };
    s.signOut = [this]() -> QCoro::Task<> {
      log << QStringLiteral("sign out");
      co_return;
    };
    s.chooseFolder = [](QWidget*, QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    s.exportVault = [](QString, ExportProgress) -> QCoro::Task<ExportResult> { co_return ExportResult{}; };
    return s;
  }

  QCoro::Task<std::vector<NotesDevice>> listDevices() {
    // Logged before the wait, so a request counts even while it is unanswered.
    log << QStringLiteral("devices");
    co_await devicesGate.wait();
    if (devicesFail) throw ApiException(QStringLiteral("NETWORK"), QStringLiteral("offline"), 0);
    co_return std::vector<NotesDevice>(devices); // a copy: the list is answered again after a retry
  }

  QCoro::Task<> changePassword(QString password) {
    log << QStringLiteral("password ") + password;
    co_await passwordGate.wait();
    if (passwordFailure) throw *passwordFailure;
  }
};

class SettingsGuiTest : public AppGuiTest {
protected:
  void SetUp() override {
    AppSettings::instance().setLocale(QStringLiteral("en"));
    window.resize(1200, 820);
    window.show();
  }
  void TearDown() override {
    fake.devicesGate.open();
    fake.passwordGate.open();
    EXPECT_TRUE(waitUntil([this] { return !fake.devicesGate.hasWaiters() && !fake.passwordGate.hasWaiters(); }))
        << "a call of the fake is still suspended";
    // Runs pending deleteLater() calls now, while the fake and the window still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A body straight in the window, without a dialog around it.
  SettingsBody& mountBody() {
    body = new SettingsBody(
        fake.services(), AppSettings::instance(), [this] { fake.log << QStringLiteral("close"); }, &window);
    body->setGeometry(0, 0, 640, 1400);
    body->show();
    return *body;
  }
  template <class T = QWidget> T* find(const char* name) { return test::findVisible<T>(window, name); }
  // ASSERT ends only this helper, so after a missing widget the test goes on with the failure
  // recorded.
  void click(const char* name) {
    QWidget* target = find(name);
    ASSERT_NE(target, nullptr) << name;
    test::clickCentre(target);
  }
  QString labelText(const char* name) {
    auto* label = find<StyledLabel>(name);
    // The marker text shows up in the failure message and tells a missing label from an empty one.
    return label ? label->plainText() : QStringLiteral("<none>");
  }
  QString toastText() {
    auto* toast = find<VToast>("velmo-toast");
    return toast ? toast->message() : QString();
  }
  // Waits for the dialog, answers it and waits until its button is gone, so a following dialog
  // cannot be mistaken for this one. False means that one of the waits ran out.
  bool confirm(bool yes) {
    if (!waitUntil([this] { return find("confirm-ok") != nullptr; })) return false;
    click(yes ? "confirm-ok" : "confirm-cancel");
    return waitUntil([this] { return find("confirm-ok") == nullptr; });
  }

  // Members are destroyed in reverse order, so the fake goes before the window and the widgets in
  // it. TearDown() therefore has to end the pending calls first.
  QWidget window;
  FakeServices fake;
  SettingsBody* body = nullptr;
};

TEST_F(SettingsGuiTest, DeviceListGoesThroughLoadingFailureRetryAndRows) {
  const QDateTime now = QDateTime::currentDateTime();
  // Covers the current device, one seen minutes ago, three never seen, and among those a platform
  // that has no display name.
  fake.devices = {device("d1", "Work laptop", "windows", true, now.addSecs(-30)),
                  device("d2", "Pixel", "android", false, std::nullopt),
                  device("d3", "Fedora box", "linux", false, now.addSecs(-5 * 60)),
                  device("d4", "MacBook", "macos", false, std::nullopt),
                  device("d5", "Old box", "haiku", false, std::nullopt)};
  fake.devicesFail = true;
  SettingsBody& settings = mountBody();
  // The call is held at the gate, so the loading state can be checked without a wait.
  EXPECT_EQ(settings.deviceListState(), SettingsBody::DeviceListState::loading);
  EXPECT_NE(find("devices-loading"), nullptr);

  fake.devicesGate.open();
  ASSERT_TRUE(waitUntil([&] { return find("devices-error") != nullptr; }));
  EXPECT_EQ(labelText("devices-error"), QStringLiteral("Could not load the device list."));

  fake.devicesFail = false;
  click("devices-retry");
  EXPECT_NE(find("devices-loading"), nullptr);
  // The first open() released just the failed call; the retry waits at the gate anew and needs its
  // own.
  fake.devicesGate.open();
  ASSERT_TRUE(waitUntil([&] { return settings.deviceListState() == SettingsBody::DeviceListState::loaded; }));

  const QList<DeviceRow*> rows = window.findChildren<DeviceRow*>();
  ASSERT_EQ(rows.size(), 5);
  struct Expected {
    const char* id;
    bool badge;
    bool removable;
    QString detail;
  };
  // 30 seconds count as now and 300 seconds as 5 min; an unknown platform is shown as it was
  // given.
  const Expected expected[] = {{"d1", true, false, QStringLiteral("Windows · seen now")},
                               {"d2", false, true, QStringLiteral("Android · never seen")},
                               {"d3", false, true, QStringLiteral("Linux · seen 5 min ago")},
                               {"d4", false, true, QStringLiteral("macOS · never seen")},
                               {"d5", false, true, QStringLiteral("haiku · never seen")}};
  for (const Expected& e : expected) {
    // Found by id, so the order of the rows is not part of the check.
    auto row = std::find_if(rows.begin(), rows.end(), [&](DeviceRow* r) { return r->property("deviceId") == e.id; });
    ASSERT_NE(row, rows.end()) << e.id;
    EXPECT_EQ((*row)->findChild<QWidget*>(QStringLiteral("device-current")) != nullptr, e.badge) << e.id;
    EXPECT_EQ((*row)->findChild<QWidget*>(QStringLiteral("device-remove")) != nullptr, e.removable) << e.id;
    auto shown =
        std::find_if(fake.devices.begin(), fake.devices.end(), [&](const NotesDevice& d) { return d.id == e.id; });
    // Uses the same now the devices were made with, so a slow run cannot turn 5 minutes into 6.
    EXPECT_EQ(DeviceRow::detailLine(*shown, now), e.detail) << e.id;
  }
  // The systems keep their names in Russian; the rest of the line is translated.
  AppSettings::instance().setLocale(QStringLiteral("ru"));
  EXPECT_EQ(DeviceRow::detailLine(fake.devices[2], now), QStringLiteral("Linux · был 5 мин назад"));
  EXPECT_EQ(DeviceRow::detailLine(fake.devices[3], now), QStringLiteral("macOS · не заходило"));
  AppSettings::instance().setLocale(QStringLiteral("en"));
}

TEST_F(SettingsGuiTest, RemovingADeviceAsksFirstThenReloadsOrReportsTheFailure) {
  // Only d2 can be removed, as d1 is the current device, so looking up "device-remove" by name
  // gives the button of d2.
  fake.devices = {device("d1", "Here", "linux", true, std::nullopt), device("d2", "Old phone", "android", false, {})};
  mountBody();
  fake.devicesGate.open();
  ASSERT_TRUE(waitUntil([&] { return find("device-remove") != nullptr; }));

  click("device-remove");
  ASSERT_TRUE(waitUntil([&] { return find("confirm-title") != nullptr; }));
  EXPECT_EQ(labelText("confirm-title"), QStringLiteral("Remove device \"Old phone\"?"));
  ASSERT_TRUE(confirm(false));
  EXPECT_FALSE(fake.log.contains(QStringLiteral("remove d2")));

  click("device-remove");
  ASSERT_TRUE(confirm(true));
  ASSERT_TRUE(waitUntil([&] { return find("devices-loading") != nullptr; }));
  EXPECT_EQ(fake.log.filter(QStringLiteral("devices")).size(), 2) << "the list is requested again after a removal";
  fake.devicesGate.open();
  // The fake does not drop d2 from its list, so the button returns and serves the failing attempt
  // below.
  ASSERT_TRUE(waitUntil([&] { return find("device-remove") != nullptr; }));

  fake.removeFailure = ApiException(QStringLiteral("INTERNAL"), QStringLiteral("boom"), 500);
  click("device-remove");
  ASSERT_TRUE(confirm(true));
  ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }));
  EXPECT_EQ(toastText(), QStringLiteral("Could not remove the device. Try again later."));
  EXPECT_TRUE(find<VToast>("velmo-toast")->isError());
  EXPECT_NE(find("device-remove"), nullptr) << "the list stays as it was";
}

TEST_F(SettingsGuiTest, AListThatArrivesAfterTheScreenClosedIsDropped) {
  fake.devices = {device("d1", "Here", "linux", true, std::nullopt)};
  mountBody();
  delete body; // the user closes settings while the list is still loading
  body = nullptr;
  fake.devicesGate.open();
  // The call still resumes and ends with the body gone, because its coroutine uses the fake alone.
  ASSERT_TRUE(waitUntil([&] { return !fake.devicesGate.hasWaiters(); }));
  EXPECT_TRUE(window.findChildren<DeviceRow*>().isEmpty());
}

struct PasswordCase {
  // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
  // underscores.
  const char* name;
  std::optional<int> failureStatus; // none = success
  QString shown;                    // the error line, or the toast on success
};

// Runs one scenario per outcome: the steps up to opening the gate are the same, and only the last
// checks depend on whether a failure was set.
class PasswordChangeTest : public SettingsGuiTest, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(PasswordChangeTest, SavesOrExplainsTheFailure) {
  const PasswordCase& c = GetParam();
  if (c.failureStatus) {
    // Status 0 goes with NETWORK. The 500 case carries CONFLICT just as 409 does but expects other
    // words, so the message has to follow the status and not the code.
    fake.passwordFailure = ApiException(*c.failureStatus == 0 ? QStringLiteral("NETWORK") : QStringLiteral("CONFLICT"),
                                        QStringLiteral("no"), *c.failureStatus);
  }
  SettingsBody& settings = mountBody();
  click("settings-password-open");
  auto* save = find<VButton>("settings-password-save");
  ASSERT_NE(save, nullptr);
  EXPECT_FALSE(save->isActive());
  QTest::keyClicks(find("password-new"), kGoodPassword);
  QTest::keyClicks(find("password-repeat"), kGoodPassword);
  EXPECT_TRUE(save->isActive());

  // Return in the second field submits like the button. The call then stops at the gate, so the
  // locked state can be checked before the answer comes.
  QTest::keyClick(find("password-repeat"), Qt::Key_Return);
  EXPECT_TRUE(settings.isSavingPassword());
  EXPECT_FALSE(find("password-new")->isEnabled()) << "the fields are locked while the change runs";
  EXPECT_TRUE(find<VButton>("settings-password-save")->isLoading());
  fake.passwordGate.open();
  ASSERT_TRUE(waitUntil([&] { return !settings.isSavingPassword(); }));
  // The whole filtered list is compared, so a second request would fail the test too.
  EXPECT_EQ(fake.log.filter(QStringLiteral("password ")), QStringList{QStringLiteral("password ") + kGoodPassword});

  if (c.failureStatus) {
    EXPECT_TRUE(settings.isEditingPassword());
    EXPECT_EQ(labelText("settings-password-error"), c.shown);
    EXPECT_EQ(find<QLineEdit>("password-new")->text(), kGoodPassword) << "the typed password stays";
    EXPECT_TRUE(find<VButton>("settings-password-save")->isActive());
  } else {
    EXPECT_FALSE(settings.isEditingPassword());
    EXPECT_EQ(find("password-new"), nullptr);
    EXPECT_EQ(toastText(), c.shown);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, PasswordChangeTest,
    ::testing::Values(
        PasswordCase{"success", std::nullopt, QStringLiteral("Notes password changed")},
        PasswordCase{"conflict", 409,
                     QStringLiteral("The password was changed on another device. Close settings and try again.")},
        PasswordCase{"serverError", 500,
                     QStringLiteral("Could not change the password. Check your connection and try again.")},
        PasswordCase{"offline", 0,
                     QStringLiteral("Could not change the password. Check your connection and try again.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsGuiTest, CancelForgetsTheTypedPassword) {
  mountBody();
  click("settings-password-open");
  QTest::keyClicks(find("password-new"), kGoodPassword);
  QTest::keyClicks(find("password-repeat"), kGoodPassword);
  click("settings-password-cancel");
  EXPECT_EQ(find("password-new"), nullptr);
  click("settings-password-open");
  // Both fields were filled before the cancel, so empty ones here mean that nothing was carried
  // over; the save button is inactive again for the same reason.
  EXPECT_TRUE(find<QLineEdit>("password-new")->text().isEmpty());
  EXPECT_TRUE(find<QLineEdit>("password-repeat")->text().isEmpty());
  EXPECT_FALSE(find<VButton>("settings-password-save")->isActive());
}

TEST_F(SettingsGuiTest, SignOutRunsItsStepsInOrderOnlyWhenConfirmed) {
  mountBody();
  click("settings-sign-out");
  ASSERT_TRUE(confirm(false));
  EXPECT_FALSE(fake.log.contains(QStringLiteral("sign out")));

  click("settings-sign-out");
  EXPECT_EQ(labelText("confirm-title"), QStringLiteral("Sign out?"));
  ASSERT_TRUE(confirm(true));
  // Signing out is the last step, so once it is logged the whole sequence can be read.
  ASSERT_TRUE(waitUntil([&] { return fake.log.contains(QStringLiteral("sign out")); }));
  const QStringList steps{QStringLiteral("close"), QStringLiteral("cancel reminders"),
                          QStringLiteral("reset navigation"), QStringLiteral("sign out")};
  // Cut from "close" on, which leaves out the "devices" request made at mounting. Comparing the
  // rest as a whole also catches an extra or repeated step.
  EXPECT_EQ(fake.log.mid(fake.log.indexOf(QStringLiteral("close"))), steps);
}

TEST_F(SettingsGuiTest, ExportShowsProgressThenTheResult) {
  QTemporaryDir target;
  // Local to the test, so the export must have ended before the test returns; the wait on
  // isExporting() sees to that.
  Gate exportGate;
  ExportProgress reported;
  // Starts from the fake's functions and replaces the two the export uses, which is why the body
  // is built by hand instead of through mountBody().
  SettingsServices services = fake.services();
  services.chooseFolder = [&](QWidget*, QString title) -> QCoro::Task<std::optional<QString>> {
    EXPECT_EQ(title, QStringLiteral("Where to save your notes"));
    co_return target.path();
  };
  services.exportVault = [&](QString folder, ExportProgress progress) -> QCoro::Task<ExportResult> {
    progress(0, 4);
    // 1 of 4 gives the 0.25 checked below; the gate then holds the export so that the bar stays
    // there.
    progress(1, 4);
    co_await exportGate.wait();
    co_return ExportResult{folder + QStringLiteral("/VelmoNotes 1"), 4};
  };
  auto* settings = new SettingsBody(services, AppSettings::instance(), {}, &window);
  settings->setGeometry(0, 0, 640, 1400);
  settings->show();

  click("settings-export");
  ASSERT_TRUE(waitUntil([&] { return find("settings-export-progress") != nullptr; }));
  EXPECT_TRUE(find<VButton>("settings-export")->isLoading());
  EXPECT_EQ(find<VProgressBar>("settings-export-progress")->value(), std::optional<qreal>(0.25));
  exportGate.open();
  ASSERT_TRUE(waitUntil([&] { return !settings->isExporting(); }));
  // The count and the folder come from the ExportResult, not from the progress calls, which
  // stopped at 1.
  const QString done = QStringLiteral("Done: 4 notes saved to ") + target.path() + QStringLiteral("/VelmoNotes 1");
  EXPECT_EQ(labelText("settings-export-message"), done);
  EXPECT_EQ(toastText(), done);
  EXPECT_EQ(find("settings-export-progress"), nullptr);
}

TEST_F(SettingsGuiTest, LanguageSwitchRewritesTheOpenDialogAtOnce) {
  openSettings(&window, fake.services(), {});
  ASSERT_TRUE(waitUntil([&] { return find("settings-dialog") != nullptr; }));
  auto* overlay = window.findChild<VDialogOverlay*>();
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->panelGeometry().width(), 640);
  click("settings-password-open");
  QTest::keyClicks(find("password-new"), kGoodPassword);
  EXPECT_EQ(labelText("settings-title"), QStringLiteral("Settings"));

  auto* language = find<VSegmentedBase>("settings-language");
  ASSERT_NE(language, nullptr);
  int notices = 0;
  // Counts notifications, to tell a real change from a click on the current choice.
  QObject::connect(&AppSettings::instance(), &AppSettings::changed, &window, [&] { ++notices; });
  // Segment 1 is English, which SetUp() selected; segment 0 is Russian.
  QTest::mouseClick(language, Qt::LeftButton, {}, language->segmentRect(1).center());
  EXPECT_EQ(notices, 0) << "choosing the language already shown changes nothing";
  QTest::mouseClick(language, Qt::LeftButton, {}, language->segmentRect(0).center());
  // Checked right after the click: the change and the new texts must be there without waiting for
  // the event loop.
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(AppSettings::instance().locale(), QStringLiteral("ru"));
  EXPECT_EQ(labelText("settings-title"), QStringLiteral("Настройки"));
  // Looked up again, since the settings are rebuilt on a change and pointers from before it may be
  // stale.
  EXPECT_EQ(find<VButton>("settings-sign-out")->label(), QStringLiteral("Выйти"));
  EXPECT_EQ(find<VButton>("settings-password-save")->label(), QStringLiteral("Сохранить пароль"));
  EXPECT_EQ(find<QLineEdit>("password-new")->text(), kGoodPassword) << "typing survives the switch";
  EXPECT_EQ(find("settings-close")->toolTip(), QStringLiteral("Закрыть"));
}

TEST_F(SettingsGuiTest, WebPicturesSwitchIsOffUntilTurnedOnAndKeepsItsPlaceAcrossARebuild) {
  // Set explicitly, because the value is kept in the shared settings and may be left over from
  // another test.
  AppSettings::instance().setLoadWebPictures(false);
  openSettings(&window, fake.services(), {});
  ASSERT_TRUE(waitUntil([&] { return find("settings-web-pictures") != nullptr; }));
  EXPECT_FALSE(find<VToggle>("settings-web-pictures")->value());
  click("settings-web-pictures");
  EXPECT_TRUE(AppSettings::instance().loadWebPictures());
  // The settings rebuild on every change; the switch comes back showing the stored value.
  ASSERT_TRUE(waitUntil([&] { return find<VToggle>("settings-web-pictures") != nullptr; }));
  EXPECT_TRUE(find<VToggle>("settings-web-pictures")->value());
  // Clicks the rebuilt switch, which shows that it is connected as the first one was, and leaves
  // the setting off.
  click("settings-web-pictures");
  EXPECT_FALSE(AppSettings::instance().loadWebPictures());
}

TEST_F(SettingsGuiTest, ADialogLeftOpenOnANarrowedWindowKeepsItsControlsInsideTheBody) {
  openSettings(&window, fake.services(), {});
  ASSERT_TRUE(waitUntil([&] { return find("settings-sign-out") != nullptr; }));
  window.resize(400, 820);
  // Gives the layout 300 ms to settle after the window shrinks from 1200 to 400 pixels.
  waitUntil([] { return false; }, 300);
  auto* scroll = find<QScrollArea>("settings-scroll");
  ASSERT_NE(scroll, nullptr);
  const QRect viewport = scroll->viewport()->rect();
  for (const char* name : {"settings-sign-out", "settings-reminders", "settings-web-pictures", "settings-language"}) {
    QWidget* control = find(name);
    ASSERT_NE(control, nullptr) << name;
    // The control's rectangle in viewport coordinates. contains() needs all of it inside, so a
    // control cut off at one edge, or scrolled out of view, fails.
    const QRect shown(control->mapTo(scroll->viewport(), QPoint()), control->size());
    EXPECT_TRUE(viewport.contains(shown)) << name << " reaches past the body";
  }
}

TEST_F(SettingsGuiTest, PhoneWidthPushesAPageThatClosesItself) {
  // At 600 pixels wide, openSettings() is expected to use the placement callbacks instead of a
  // dialog.
  window.resize(600, 820);
  // Turns null when the page is destroyed, which is how the test sees that it closed.
  QPointer<QWidget> pushed;
  bool drawerClosed = false;
  openSettings(&window, fake.services(),
               SettingsPlacement{[&] { drawerClosed = true; },
                                 [&](QWidget* page) {
                                   page->setParent(&window);
                                   page->setGeometry(window.rect());
                                   page->show();
                                   pushed = page;
                                 }});
  ASSERT_NE(pushed, nullptr);
  EXPECT_TRUE(drawerClosed);
  EXPECT_EQ(window.findChild<VDialogOverlay*>(), nullptr);
  EXPECT_EQ(find("settings-close")->toolTip(), QStringLiteral("Back"));
  click("settings-close");
  EXPECT_TRUE(waitUntil([&] { return pushed.isNull(); }));
}

// On a phone the settings are a page of the main screen, which a language switch builds anew: the page moves over
// to the new screen with its texts switched, and still closes with its back button.
TEST_F(SettingsGuiTest, PhonePageStaysOpenAcrossALanguageSwitch) {
  OfflineSession session;
  session->set(NotesStatus::ready);
  NotesNav nav;
  window.resize(600, 820);
  auto* root = new VelmoNotesApp(*session, nav, AppSettings::instance(), &window);
  root->setGeometry(window.rect());
  root->show();
  auto* shell = qobject_cast<NotesShell*>(root->screen());
  ASSERT_NE(shell, nullptr);
  openSettings(&window, fake.services(),
               SettingsPlacement{.closeDrawer = {}, .pushPage = [shell](QWidget* page) { shell->pushPage(page); }});
  ASSERT_NE(find("settings-page"), nullptr);

  auto* language = find<VSegmentedBase>("settings-language");
  ASSERT_NE(language, nullptr);
  QTest::mouseClick(language, Qt::LeftButton, {}, language->segmentRect(0).center());
  auto* rebuilt = qobject_cast<NotesShell*>(root->screen());
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_NE(rebuilt, shell);
  ASSERT_NE(rebuilt->topPage(), nullptr);
  EXPECT_EQ(rebuilt->topPage()->objectName(), QStringLiteral("settings-page-root"));
  // The old shell goes away later through the event loop, and until then both may be children of
  // the window.
  ASSERT_TRUE(waitUntil([&] { return window.findChildren<NotesShell*>().size() == 1; }));
  EXPECT_TRUE(rebuilt->topPage()->isVisible());
  EXPECT_EQ(labelText("settings-title"), QStringLiteral("Настройки"));
  EXPECT_EQ(find("settings-close")->toolTip(), QStringLiteral("Назад"));

  // The page was pushed through the old shell, so closing has to work on the one that holds it
  // now.
  click("settings-close");
  EXPECT_TRUE(waitUntil([&] { return rebuilt->topPage() == nullptr; }));
}

// The real session, navigation and reminders (over a recording notification service) behind the settings, with
// one open and one done task that both have a reminder time.
class RealWiringTest : public SettingsGuiTest {
protected:
  void SetUp() override {
    SettingsGuiTest::SetUp();
    auto recording = std::make_unique<RecordingNotificationService>();
    // The raw pointer is kept because ownership moves into Reminders; it is valid as long as that
    // object exists.
    notifications = recording.get();
    Reminders::Options options;
    options.service = std::move(recording);
    options.idsFile = dir.filePath(QStringLiteral("reminders.json"));
    // Asks for the setting at the time of use, so a switch flipped by the test takes effect
    // without a new Reminders object.
    options.remindersOn = [] { return AppSettings::instance().reminders(); };
    reminders = std::make_unique<Reminders>(std::move(options));
    test::awaitTask(reminders->init());
    const QDate soon = QDate::currentDate().addDays(3);
    open = session->createTask(QStringLiteral("Pay rent"), soon);
    open.dueTime = QStringLiteral("09:30");
    session->saveTask(open);
    Task done = session->createTask(QStringLiteral("Old"), soon);
    done.dueTime = QStringLiteral("10:00");
    session->saveTask(done);
    // The done task keeps its due time, so being done is the reason it must not be scheduled.
    session->toggleTask(done);
    // On before the body is built, so the first click on the switch turns reminders off.
    AppSettings::instance().setReminders(true);
    auto* settings = new SettingsBody(
        SettingsServices::forSession(*session, nav, *reminders), AppSettings::instance(), [this] { closed = true; },
        &window);
    settings->setGeometry(0, 0, 640, 1400);
    settings->show();
    // Drops what the setup itself caused, so the tests see the calls that follow from their own
    // clicks.
    notifications->clearCalls();
  }

  OfflineSession session;
  QTemporaryDir dir;
  RecordingNotificationService* notifications = nullptr;
  std::unique_ptr<Reminders> reminders;
  NotesNav nav;
  Task open;
  bool closed = false;
};

TEST_F(RealWiringTest, RemindersSwitchCancelsAllOrSchedulesTheOpenTasks) {
  click("settings-reminders");
  EXPECT_FALSE(AppSettings::instance().reminders());
  ASSERT_TRUE(waitUntil([&] { return !notifications->idsOf(RecordingNotificationService::Kind::cancelAll).empty(); }));
  EXPECT_TRUE(notifications->scheduled.isEmpty());

  notifications->clearCalls();
  click("settings-reminders");
  EXPECT_TRUE(AppSettings::instance().reminders());
  ASSERT_TRUE(waitUntil([&] { return notifications->scheduled.size() == 1; }));
  EXPECT_TRUE(notifications->scheduled.contains(Reminders::notificationId(open.id)));
}

// By the time the session reports the device signed out, the settings are closed, the reminders are gone and the
// navigation is back at its start.
TEST_F(RealWiringTest, SignOutClosesCancelsRemindersAndResetsNavigationBeforeTheWipe) {
  // Moves away from the start, so that a return to NotesSection::all can be noticed.
  nav.openSection(NotesSection::tasks);
  bool readyForWipe = false;
  // Looks at the state inside the signal, at the moment the status is signedOut; a check after the
  // wait could not tell which came first.
  QObject::connect(&*session, &NotesSession::changed, &window, [&] {
    if (session->status() != NotesStatus::signedOut) return;
    readyForWipe = closed && !notifications->idsOf(RecordingNotificationService::Kind::cancelAll).empty() &&
                   nav.section() == NotesSection::all;
  });
  click("settings-sign-out");
  ASSERT_TRUE(confirm(true));
  ASSERT_TRUE(waitUntil([&] { return session->status() == NotesStatus::signedOut; }));
  EXPECT_TRUE(readyForWipe);
  EXPECT_TRUE(session->tasks().isEmpty()) << "the local data is wiped";
}

} // namespace
} // namespace velmo::testing

#include "settings_gui_test.moc"
