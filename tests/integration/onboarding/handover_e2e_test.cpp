// Two devices of one account through the real screens against the real service and its identity provider:
// the first signs in and creates the vault, the second signs in, fails with a wrong password, signs out and in
// again, and gets the key by handover after both screens showed the same code.

#include "app/notes_shell.h"
#include "app/velmo_notes_app.h"
#include "core/crypto/vault_crypto.h"
#include "core/settings/app_settings.h"
#include "core/state/handover_wait.h"
#include "core/state/notes_nav.h"
#include "core/theme/velmo_theme.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_dialog.h"
#include "features/onboarding/code_panel.h"
#include "features/onboarding/handover_approval_dialog.h"
#include "features/onboarding/unlock_screen.h"
#include "integration/support/screen_device.h"
#include "support/named_widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace velmo::test {
namespace {

const QString kPassword = QStringLiteral("Wine cellar road 42");

// Holds the key derivation pool's thread until released: while the hold lasts a derivation waits in its queue;
// had it run on the UI thread, it would finish regardless of the hold.
class DerivationHold {
public:
  DerivationHold() {
    VaultCrypto::derivationPool().start([this] {
      started_.release();
      release_.acquire();
    });
    started_.acquire();
  }
  ~DerivationHold() {
    release();
    VaultCrypto::derivationPool().waitForDone();
  }
  DerivationHold(const DerivationHold&) = delete;
  DerivationHold& operator=(const DerivationHold&) = delete;

  void release() {
    if (released_) return;
    released_ = true;
    release_.release();
  }

private:
  QSemaphore started_;
  QSemaphore release_;
  bool released_ = false;
};

// Counts the UI thread's timer ticks: the busy spinner only turns while they keep coming.
class UiTicks {
public:
  UiTicks() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { ++ticks_; });
    timer_.start(5);
  }
  int ticks() const { return ticks_; }

private:
  QTimer timer_;
  int ticks_ = 0;
};

class HandoverE2eTest : public ScreenTest {};

TEST_F(HandoverE2eTest, SecondDeviceGetsTheKeyByHandoverThroughTheScreens) {
  const QString user = freshUser();

  // The first device: sign-in screen → vault creation → main screen.
  ScreenDevice first(serviceUrl(), user);
  first.device.init();
  ASSERT_TRUE(spinUntil([&] { return first.shownScreen() == QLatin1String("sign-in-screen"); }));
  first.click("sign-in-button");
  ASSERT_TRUE(spinUntil([&] { return first.shownScreen() == QLatin1String("create-vault-screen"); }, 20s));
  first.type("password-new", kPassword);
  first.type("password-repeat", kPassword);
  first.find<QCheckBox>("vault-ack")->click();
  {
    DerivationHold hold;
    const UiTicks ticks;
    first.click("vault-create");
    EXPECT_FALSE(spinUntil([&] { return first.shownScreen() != QLatin1String("create-vault-screen"); }, 1500ms))
        << "the vault was created while the derivation pool was held: the key derivation ran on the UI thread";
    EXPECT_TRUE(first.find<VButton>("vault-create")->isLoading());
    EXPECT_GT(ticks.ticks(), 0);
    hold.release();
    ASSERT_TRUE(spinUntil([&] { return first.shownScreen() == QLatin1String("notes-shell"); }, 30s));
  }
  first.device.browser().finish();

  // The second device: sign-in → unlock; a wrong password; sign out and in again.
  ScreenDevice second(serviceUrl(), user);
  second.device.init();
  ASSERT_TRUE(spinUntil([&] { return second.shownScreen() == QLatin1String("sign-in-screen"); }));
  second.click("sign-in-button");
  ASSERT_TRUE(spinUntil([&] { return second.shownScreen() == QLatin1String("unlock-screen"); }, 20s));
  second.device.browser().finish();
  second.type("unlock-password", QStringLiteral("not the password"));
  {
    DerivationHold hold;
    const UiTicks ticks;
    second.click("unlock-button");
    auto* screen = second.find<UnlockScreen>("unlock-screen");
    EXPECT_FALSE(spinUntil([&] { return !screen->isBusy(); }, 1500ms))
        << "the unlock ended while the derivation pool was held: the key derivation ran on the UI thread";
    EXPECT_TRUE(second.find<VButton>("unlock-button")->isLoading());
    EXPECT_NE(second.find("unlock-progress"), nullptr);
    EXPECT_GT(ticks.ticks(), 0);
    hold.release();
    ASSERT_TRUE(spinUntil([&] { return !screen->isBusy(); }, 30s));
  }
  EXPECT_EQ(second.find<StyledLabel>("unlock-error")->plainText(), QStringLiteral("Wrong password"));
  second.type("unlock-password", QStringLiteral("x"));
  EXPECT_EQ(second.find("unlock-error"), nullptr) << "typing clears the error";

  second.click("unlock-sign-out");
  ASSERT_TRUE(spinUntil([&] { return second.shownScreen() == QLatin1String("sign-in-screen"); }, 20s));
  second.click("sign-in-button");
  ASSERT_TRUE(spinUntil([&] { return second.shownScreen() == QLatin1String("unlock-screen"); }, 20s));
  second.device.browser().finish();

  // The handover: both code panels show the same six digits; approving opens the second device's notes.
  second.click("unlock-handover");
  ASSERT_TRUE(spinUntil([&] { return second.find<CodePanel>("handover-code") != nullptr; }, 20s));
  ASSERT_TRUE(spinUntil([&] { return first.find<CodePanel>("approval-code") != nullptr; }, 20s))
      << "the live channel's handover event opens the approval dialog";
  // The code shows on both screens once the two devices have exchanged their values.
  const auto codeOf = [](ScreenDevice& device, const char* name) { return device.find<CodePanel>(name)->text(); };
  ASSERT_TRUE(spinUntil([&] { return !codeOf(second, "handover-code").isEmpty(); }, 20s));
  ASSERT_TRUE(spinUntil([&] { return !codeOf(first, "approval-code").isEmpty(); }, 20s));
  const QString requesterCode = codeOf(second, "handover-code");
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{3} \\d{3}$")).match(requesterCode).hasMatch())
      << requesterCode.toStdString();
  EXPECT_EQ(codeOf(first, "approval-code"), requesterCode);

  // A further notification while the request stays pending does not offer it a second time.
  awaitTask(first.device->refreshHandovers());
  spinUntil([] { return false; }, 300ms);
  EXPECT_EQ(first.window.findChildren<HandoverApprovalView*>().size(), 1);

  first.click("approval-approve");
  ASSERT_TRUE(spinUntil([&] { return second.shownScreen() == QLatin1String("notes-shell"); }, 20s));
  EXPECT_TRUE(spinUntil([&] { return first.window.findChildren<HandoverApprovalView*>().isEmpty(); }));
}

TEST_F(HandoverE2eTest, APendingRequestIsOfferedAgainByANewMainScreen) {
  const QString user = freshUser();
  SessionDevice approver(serviceUrl(), user);
  approver.signIn();
  awaitTask(approver->createVault(kPassword));
  SessionDevice requester(serviceUrl(), user);
  requester.signIn();
  std::unique_ptr<HandoverWait> wait = awaitTask(requester->requestHandover());
  ASSERT_TRUE(spinUntil([&] { return !approver->handovers().empty(); }, 20s));

  NotesNav nav;
  QWidget window;
  window.resize(1280, 820);
  window.show();
  for (int shellNumber = 0; shellNumber < 2; ++shellNumber) {
    SCOPED_TRACE(shellNumber);
    auto* shell = new NotesShell(approver.session(), nav, &window);
    shell->resize(window.size());
    shell->show();
    ASSERT_TRUE(spinUntil([&] { return window.findChildren<HandoverApprovalView*>().size() == 1; }));
    // The dialog goes without an answer (the shell is discarded); the request stays pending.
    delete shell;
    for (auto* view : window.findChildren<HandoverApprovalView*>())
      delete view->parentWidget()->parentWidget();
    spinUntil([&] { return window.findChildren<HandoverApprovalView*>().isEmpty(); });
  }
  wait->dispose();
}

} // namespace
} // namespace velmo::test
