/*
 * Exercises the onboarding screens and their parts: choosing a notes password, creating the vault,
 * unlocking, waiting for approval and wording sign-in errors. Widgets are built directly, over an
 * OfflineSession where a session is needed, and are driven by simulated keys and clicks. Their
 * children are found by object name, so renaming a widget breaks these tests. Expected texts are
 * English, which the shared fixture sets once before a suite runs.
 */
#include "core/api/api_exception.h"
#include "core/auth/login_exception.h"
#include "core/settings/app_settings.h"
#include "core/theme/velmo_colors.h"
#include "core/ui/styled_label.h"
#include "core/ui/v_button.h"
#include "core/ui/v_icon_button.h"
#include "features/onboarding/api_message.h"
#include "features/onboarding/code_panel.h"
#include "features/onboarding/create_vault_screen.h"
#include "features/onboarding/handover_wait_view.h"
#include "features/onboarding/password_field.h"
#include "features/onboarding/password_setup.h"
#include "features/onboarding/sign_in_screen.h"
#include "features/onboarding/unlock_screen.h"
#include "gui/app/app_gui_fixture.h"

#include <QCheckBox>
#include <QTest>
#include <stdexcept>

namespace velmo::testing {
namespace {

// The English texts: every test here reads what the user sees.
class OnboardingGuiTest : public AppGuiTest {
protected:
  // This static function hides the one in the base class, so the base setup has to be called by
  // hand before the locale is set.
  static void SetUpTestSuite() {
    AppGuiTest::SetUpTestSuite();
    AppSettings::instance().setLocale(QStringLiteral("en"));
  }

  // Searches the whole tree below the parent by type and object name. A missing child marks the
  // test failed but still returns null, because ASSERT macros cannot be used in a function that
  // returns a value.
  template <class T = QWidget> static T* child(QWidget& parent, const char* name) {
    auto* found = parent.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  static QString textOf(QWidget& parent, const char* name) { return child<StyledLabel>(parent, name)->plainText(); }
};

// Level 0 is an empty field, 1 a refused password, 2 an acceptable one and 3 a strong one. The
// hint turns red only at level 1, so an untouched field does not look like a mistake.
struct StrengthCase {
  const char* password;
  int level;
  const char* hint;
  bool hintInRed;
};

class PasswordStrengthTest : public OnboardingGuiTest, public ::testing::WithParamInterface<StrengthCase> {};

TEST_P(PasswordStrengthTest, LevelAndHint) {
  const StrengthCase& c = GetParam();
  PasswordSetup setup({}, {});
  // The table holds UTF-8 bytes, and the emoji case would be garbled without fromUtf8.
  setup.passwordField()->setText(QString::fromUtf8(c.password));
  EXPECT_EQ(setup.level(), c.level);
  // The strength widget carries the level as a dynamic property as well, and it has to agree with
  // level().
  EXPECT_EQ(child<QWidget>(setup, "password-strength")->property("level").toInt(), c.level);
  auto* hint = child<StyledLabel>(setup, "password-hint");
  EXPECT_EQ(hint->plainText(), QString::fromUtf8(c.hint));
  // Compares two booleans, so a hint that is red when it should not be fails just like one that is
  // not red when it should be.
  EXPECT_EQ(hint->palette().color(QPalette::WindowText) == colors::argb(colors::kDanger), c.hintInRed);
}

// Length comes first, then variety: "kvetch-wols" has 11 characters and falls one short, sixteen
// letters "a" are long enough but still refused. "Wine cellar 42" passes with 14 characters and
// "Wine cellar road 42" is rated strong with 19.
INSTANTIATE_TEST_SUITE_P(Levels, PasswordStrengthTest,
                         ::testing::Values(StrengthCase{"", 0, "At least 12 characters.", false},
                                           StrengthCase{"kvetch-wols", 1, "At least 12 characters (now 11).", true},
                                           // Code points, not UTF-16 units: each of these emoji is two units.
                                           StrengthCase{"🍷🍷🍷🍷🍷x", 1, "At least 12 characters (now 6).", true},
                                           StrengthCase{"aaaaaaaaaaaaaaaa", 1,
                                                        "Too simple: repeated or sequential characters.", true},
                                           StrengthCase{"Wine cellar 42", 2, "Acceptable", false},
                                           StrengthCase{"Wine cellar road 42", 3, "Strong", false}));

TEST_F(OnboardingGuiTest, PasswordSetupReportsOnlyAnAcceptedMatchingPassword) {
  // Collects what the callback receives; nullopt means there is no usable password at the moment.
  // The tests look at the latest report, so typing in the first field must already have produced
  // one, or back() would have nothing to return.
  std::vector<std::optional<QString>> reports;
  PasswordSetup setup([&](std::optional<QString> p) { reports.push_back(p); }, {});
  const QString good = QStringLiteral("Wine cellar road 42");
  QTest::keyClicks(setup.passwordField(), good);
  EXPECT_EQ(reports.back(), std::nullopt);
  // The repeat is typed in two parts, "Wine " and then "cellar road 42", to catch the state
  // between: a partial repeat counts as a mismatch and reports nothing usable.
  QTest::keyClicks(setup.repeatField(), good.left(5));
  EXPECT_EQ(reports.back(), std::nullopt);
  // The widget is never shown, so isVisible() would be false in any case; isHidden() tells whether
  // the message itself was switched off.
  EXPECT_FALSE(child<QWidget>(setup, "password-mismatch")->isHidden());
  QTest::keyClicks(setup.repeatField(), good.mid(5));
  EXPECT_EQ(reports.back(), std::optional<QString>(good));
  EXPECT_TRUE(child<QWidget>(setup, "password-mismatch")->isHidden());
  // Changing the first field after a match must withdraw the password reported before, or the
  // owner would keep one that the fields no longer agree on.
  QTest::keyClick(setup.passwordField(), Qt::Key_Backspace);
  EXPECT_EQ(reports.back(), std::nullopt);
}

TEST_F(OnboardingGuiTest, ShowPasswordTogglesBothFieldsAndItsTooltip) {
  PasswordSetup setup({}, {});
  PasswordField* first = setup.passwordField();
  EXPECT_EQ(first->echoMode(), QLineEdit::Password);
  EXPECT_EQ(first->toggle()->toolTip(), QStringLiteral("Show password"));
  // Only the first field's button is clicked, yet the repeat field has to follow, so both are
  // readable or masked together.
  QTest::mouseClick(first->toggle(), Qt::LeftButton);
  EXPECT_EQ(first->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(setup.repeatField()->echoMode(), QLineEdit::Normal);
  EXPECT_EQ(first->toggle()->toolTip(), QStringLiteral("Hide password"));
}

TEST_F(OnboardingGuiTest, CreateVaultNeedsAnAcceptedPasswordAndTheAcknowledgement) {
  OfflineSession session;
  session->set(NotesStatus::createVault);
  CreateVaultScreen screen(*session);
  // The later click is aimed by the row's width and height, so the screen is given a real size and
  // shown to get its layout.
  screen.resize(900, 1000);
  screen.show();
  auto* create = child<VButton>(screen, "vault-create");
  auto* password = child<QLineEdit>(screen, "password-new");
  auto* repeat = child<QLineEdit>(screen, "password-repeat");
  auto* ack = child<QCheckBox>(screen, "vault-ack");

  EXPECT_FALSE(create->isActive());
  QTest::keyClicks(password, QStringLiteral("Wine cellar road 42"));
  QTest::keyClicks(repeat, QStringLiteral("Wine cellar road 42"));
  EXPECT_FALSE(create->isActive()) << "acknowledgement still missing";
  // Enter in the repeat field is a second way to submit besides the button, and it must obey the
  // same conditions.
  QTest::keyClick(repeat, Qt::Key_Return);
  EXPECT_FALSE(screen.isBusy()) << "Enter must not submit without the acknowledgement";

  // A tap on the row beside the check box toggles too.
  QWidget* row = child<QWidget>(screen, "vault-ack-row");
  // Ten pixels from the right edge at half height is a point on the row itself, away from the
  // check box.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 10, row->height() / 2));
  EXPECT_TRUE(ack->isChecked());
  EXPECT_TRUE(create->isActive());
  ack->click();
  EXPECT_FALSE(ack->isChecked());
  EXPECT_FALSE(create->isActive());
  // Ticks the box again, so that the edit that follows is the only thing that can switch the
  // button off.
  ack->click();
  QTest::keyClick(password, Qt::Key_Backspace);
  EXPECT_FALSE(create->isActive()) << "the fields differ again";
}

TEST_F(OnboardingGuiTest, FailedVaultCreationEndsBusyWithTheServiceSentence) {
  OfflineSession session;
  session->set(NotesStatus::createVault);
  CreateVaultScreen screen(*session);
  screen.show();
  QTest::keyClicks(child<QLineEdit>(screen, "password-new"), QStringLiteral("Wine cellar road 42"));
  QTest::keyClicks(child<QLineEdit>(screen, "password-repeat"), QStringLiteral("Wine cellar road 42"));
  child<QCheckBox>(screen, "vault-ack")->click();
  QTest::keyClick(child<QLineEdit>(screen, "password-repeat"), Qt::Key_Return);
  // These checks hold only while the attempt runs, so they come right after Enter and before the
  // test waits. Fields and sign-out are locked in that time, so nothing can change under a running
  // request.
  EXPECT_TRUE(screen.isBusy());
  EXPECT_EQ(child<VButton>(screen, "vault-create")->label(), QStringLiteral("Preparing encryption…"));
  EXPECT_FALSE(child<QLineEdit>(screen, "password-new")->isEnabled());
  EXPECT_FALSE(child<VButton>(screen, "vault-sign-out")->isActive());
  ASSERT_TRUE(waitUntil([&] { return !screen.isBusy(); }, 30000));
  auto* error = child<QWidget>(screen, "vault-error");
  // isVisible() needs every ancestor to be shown too, which is why this test calls show() on the
  // screen.
  EXPECT_TRUE(error->isVisible());
  EXPECT_EQ(error->findChild<StyledLabel*>(QStringLiteral("notice-message"))->plainText(),
            QStringLiteral("Cannot reach the server. Check your connection and try again."));
  // The fields must be unlocked after a failure, or the user could not try again.
  EXPECT_TRUE(child<QLineEdit>(screen, "password-new")->isEnabled());
}

TEST_F(OnboardingGuiTest, UnlockButtonIsOffWhileThePasswordIsEmpty) {
  OfflineSession session;
  session->set(NotesStatus::unlock);
  UnlockScreen screen(*session);
  auto* unlock = child<VButton>(screen, "unlock-button");
  EXPECT_FALSE(unlock->isActive());
  // One character is enough here: unlocking asks for an existing password, so the length rule for
  // new ones does not apply.
  QTest::keyClicks(child<QLineEdit>(screen, "unlock-password"), QStringLiteral("x"));
  EXPECT_TRUE(unlock->isActive());
  QTest::keyClick(child<QLineEdit>(screen, "unlock-password"), Qt::Key_Backspace);
  EXPECT_FALSE(unlock->isActive());
}

TEST_F(OnboardingGuiTest, WaitingViewByStatus) {
  struct Case {
    const char* status;
    const char* title;
    // True when the request has ended without notes: the code is dimmed, the waiting part hidden
    // and the resend part shown.
    bool final;
  };
  // One view takes the statuses in turn, so present() has to move it from waiting to ended in
  // place.
  HandoverWaitView view({}, {});
  // An unknown status such as "something-new" is shown as still waiting, so a status this client
  // does not know does not end the request.
  for (const Case& c : {Case{"pending", "Waiting for approval", false}, Case{"approved", "Opening your notes…", false},
                        Case{"something-new", "Waiting for approval", false}, Case{"denied", "Request denied", true},
                        Case{"expired", "Request expired", true}, Case{"failed", "Could not get the key", true},
                        Case{"mismatch", "Verification failed", true}}) {
    SCOPED_TRACE(c.status);
    view.present(QStringLiteral("123456"), QString::fromLatin1(c.status), false);
    EXPECT_EQ(textOf(view, "handover-title"), QString::fromUtf8(c.title));
    auto* code = child<CodePanel>(view, "handover-code");
    // present() gets six plain digits; the panel splits them into two groups of three.
    EXPECT_EQ(code->text(), QStringLiteral("123 456"));
    EXPECT_EQ(code->isDimmed(), c.final);
    EXPECT_EQ(child<QWidget>(view, "handover-waiting")->isHidden(), c.final);
    EXPECT_EQ(child<QWidget>(view, "handover-resend")->isHidden(), !c.final);
  }
}

TEST_F(OnboardingGuiTest, ErrorSentences) {
  struct Case {
    std::exception_ptr error;
    // Empty when there is nothing to tell the user, as after a login they cancelled themselves.
    std::optional<QString> sentence;
  };
  // Mostly the kind of failure picks the sentence and the detail stays hidden: "refused" and "no"
  // never appear. The server error with status 500 is the exception and passes on its own text,
  // "disk full". An exception of another type gets the general sentence.
  const Case cases[] = {
      {std::make_exception_ptr(LoginException(QStringLiteral("cancelled"), QStringLiteral("access_denied"))),
       std::nullopt},
      {std::make_exception_ptr(LoginException(QStringLiteral("network"), {})),
       QStringLiteral("Cannot reach Velmo ID. Check your connection and try again.")},
      {std::make_exception_ptr(LoginException(QStringLiteral("state"), {})),
       QStringLiteral("Could not sign in with Velmo ID. Please try again.")},
      {std::make_exception_ptr(ApiException(QStringLiteral("NETWORK"), QStringLiteral("refused"), 0)),
       QStringLiteral("Cannot reach the server. Check your connection and try again.")},
      {std::make_exception_ptr(ApiException(QStringLiteral("UNAUTHORIZED"), QStringLiteral("no"), 401)),
       QStringLiteral("The server rejected the session. Sign in again.")},
      {std::make_exception_ptr(ApiException(QStringLiteral("INTERNAL"), QStringLiteral("disk full"), 500)),
       QStringLiteral("The server returned an error: disk full")},
      {std::make_exception_ptr(std::runtime_error("boom")), QStringLiteral("Something went wrong. Please try again.")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SignInScreen::loginMessage(c.error), c.sentence);
  }
}

} // namespace
} // namespace velmo::testing
