// Two devices of one account against the real service: the first removes the second from its settings screen,
// and the second is signed out and wiped at its next request.

#include "core/settings/app_settings.h"
#include "core/state/notes_nav.h"
#include "core/system/reminders.h"
#include "core/theme/velmo_theme.h"
#include "features/settings/device_row.h"
#include "features/settings/elided_line.h"
#include "features/settings/settings_body.h"
#include "integration/support/screen_test.h"
#include "platform/notifications/recording_notification_service.h"
#include "support/named_widgets.h"

#include <QApplication>
#include <QTest>

using namespace std::chrono_literals;

namespace velmo::test {
namespace {

const QString kPassword = QStringLiteral("Wine cellar road 42");

class SettingsE2eTest : public ScreenTest {
protected:
  template <class T = QWidget> T* find(const char* name) { return findVisible<T>(window, name); }
  static void click(QWidget* target) { clickCentre(target); }

  QWidget window;
};

TEST_F(SettingsE2eTest, RemovedDeviceEndsSignedOutAndWipedAtItsNextRequest) {
  const QString user = freshUser();
  SessionDevice first(serviceUrl(), user);
  first.signIn();
  awaitTask(first->createVault(kPassword));
  SessionDevice second(serviceUrl(), user);
  second.signIn();
  awaitTask(second->unlockWithPassword(kPassword));
  second->createNote();
  ASSERT_TRUE(spinUntil([&] { return second->store().dirtyItems(10).isEmpty(); }));
  const QString secondId = QString::fromStdString(second.secrets().map["deviceId"]);

  NotesNav nav;
  Reminders::Options options;
  options.service = std::make_unique<RecordingNotificationService>();
  options.idsFile = first.dataDir() + QStringLiteral("/reminders.json");
  Reminders reminders(std::move(options));
  window.resize(700, 900);
  window.show();
  auto* settings = new SettingsBody(SettingsServices::forSession(first.session(), nav, reminders),
                                    AppSettings::instance(), {}, &window);
  settings->setGeometry(window.rect());
  settings->show();
  ASSERT_TRUE(spinUntil([&] { return settings->deviceListState() == SettingsBody::DeviceListState::loaded; }, 20s));
  ASSERT_EQ(window.findChildren<DeviceRow*>().size(), 2);
#ifdef Q_OS_LINUX
  // Both devices signed in on this Linux machine, and the list says so.
  for (const DeviceRow* row : window.findChildren<DeviceRow*>()) {
    EXPECT_TRUE(row->findChild<ElidedLine*>("device-detail")->text().startsWith(QStringLiteral("Linux · ")));
  }
#endif

  QWidget* remove = nullptr;
  for (DeviceRow* row : window.findChildren<DeviceRow*>()) {
    if (row->property("deviceId").toString() == secondId) remove = row->findChild<QWidget*>("device-remove");
  }
  ASSERT_NE(remove, nullptr) << "the other device can be removed";
  click(remove);
  ASSERT_TRUE(spinUntil([&] { return find("confirm-ok") != nullptr; }));
  click(find("confirm-ok"));
  ASSERT_TRUE(spinUntil(
      [&] {
        return settings->deviceListState() == SettingsBody::DeviceListState::loaded &&
               window.findChildren<DeviceRow*>().size() == 1;
      },
      20s));
  EXPECT_EQ(find("device-remove"), nullptr) << "only this device is left";

  // The second device's next request is refused; it signs itself out and erases its data. Its live channel may
  // already have been refused (and the device wiped) by now; a note written after that would not be wiped.
  if (second->status() == NotesStatus::ready) second->createNote();
  EXPECT_TRUE(spinUntil([&] { return second->status() == NotesStatus::signedOut; }, 20s));
  EXPECT_TRUE(second->endedRemotely());
  EXPECT_TRUE(second->store().notes().isEmpty());
  EXPECT_TRUE(second.secrets().map.empty());
  EXPECT_EQ(first->status(), NotesStatus::ready);
}

} // namespace
} // namespace velmo::test
