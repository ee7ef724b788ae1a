// The screens before the vault is open, each in its states, and the approval dialog on an unlocked device.

#include "app/velmo_notes_app.h"
#include "core/api/notes_api.h"
#include "core/state/handover_wait.h"
#include "core/state/notes_session.h"
#include "features/onboarding/code_panel.h"
#include "features/onboarding/create_vault_screen.h"
#include "features/onboarding/handover_wait_view.h"
#include "features/onboarding/sign_in_link.h"
#include "features/onboarding/sign_in_screen.h"
#include "features/onboarding/unlock_screen.h"
#include "integration/session/session_fixture.h"
#include "integration/support/test_service.h"
#include "support/await_task.h"
#include "tour/tour_registry.h"
#include "tour/tour_seed.h"
#include "tour/tour_stage.h"

#include <QLineEdit>
#include <QTest>
#include <QUrlQuery>

namespace velmo::tour {
namespace {

// Walks sign-in, vault creation, unlocking and device approval through their states and
// photographs each one. Every scene makes its own fresh user, brings one or two devices to the
// wanted point, mounts one session on the stage and then acts through named widgets. States that
// pass too quickly or need a failure are forced: the browser is silenced or its callback altered,
// the service is suspended, or a view is handed a status directly. Waits between a click and a
// picture keep the picture from showing the state before.
void click(TourStage& stage, const QString& name) {
  QWidget* target = stage.find(name);
  QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
}

// The field is cleared first because keyClicks adds to the text already there. Sending keys
// instead of setting the text makes the field react as it does to a user's typing.
void type(TourStage& stage, const QString& name, const QString& text) {
  auto* field = stage.find<QLineEdit>(name);
  field->clear();
  QTest::keyClicks(field, text);
}

// The name must belong to a mounted widget of type Screen, since the pointer is dereferenced at
// once.
template <class Screen> Screen& screen(TourStage& stage, const QString& name) {
  return *stage.find<Screen>(name);
}

// A device of a new account that has created its vault and is ready.
test::SessionDevice& readyDevice(TourStage& stage, const QString& user) {
  test::SessionDevice& device = stage.device(user);
  device.signIn();
  test::awaitTask(device->createVault(kPassword));
  return device;
}

void signInScenes(TourStage& stage) {
  test::SessionDevice& device = stage.device(stage.freshUser(QStringLiteral("sign-in")));
  stage.mount(device.session());
  // Mounted before init, the session has not yet settled on a screen, so this is the moment for
  // the loading picture.
  stage.capture(QStringLiteral("loading"));
  device.init();
  stage.settle();
  stage.capture(QStringLiteral("sign-in"));

  // No browser answers: the screen waits and offers the address.
  device.browser().answers = false;
  click(stage, QStringLiteral("sign-in-button"));
  // The address exists only once the sign-in flow has handed it to the browser; until then the
  // wait goes on.
  stage.waitFor([&] { return device.browser().lastAuthorizationUrl.isValid(); }, "the sign-in address");
  SignInLink::instance().offer(device.browser().lastAuthorizationUrl, false);
  stage.capture(QStringLiteral("sign-in-no-browser"));
  // The link is held by a shared instance that outlives this scene, so it is emptied here and
  // cannot show up in a later one.
  SignInLink::instance().clear();
}

void signInErrorScene(TourStage& stage) {
  test::SessionDevice& device = stage.device(stage.freshUser(QStringLiteral("sign-in-error")));
  device.init();
  stage.mount(device.session());
  // The provider's code is spoiled on its way back, so redeeming it fails.
  device.browser().tamper = [](const QUrl& callback) {
    QUrl spoiled = callback;
    QUrlQuery query(callback);
    // The old item is removed before the new one is added, because addQueryItem appends and a
    // lookup returns the first match. For example, code=abc&state=x becomes state=x&code=spoiled,
    // with the other items unchanged.
    query.removeQueryItem(QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("code"), QStringLiteral("spoiled"));
    spoiled.setQuery(query);
    return spoiled;
  };
  click(stage, QStringLiteral("sign-in-button"));
  auto& signIn = screen<SignInScreen>(stage, QStringLiteral("sign-in-screen"));
  // Not being busy is also the state before the attempt, so this wait must come after the click.
  stage.waitFor([&] { return !signIn.isBusy(); }, "the failed sign-in");
  stage.capture(QStringLiteral("sign-in-error"));
}

void signInEndedScene(TourStage& stage) {
  test::SessionDevice& device = stage.device(stage.freshUser(QStringLiteral("ended")));
  device.signIn();
  // The service forgets the device; its next request learns it and the device is signed out remotely.
  test::awaitTask(device->api().signOut());
  device.init();
  stage.mount(device.session());
  stage.capture(QStringLiteral("sign-in-ended"));
}

void createVaultScenes(TourStage& stage) {
  test::SessionDevice& device = stage.device(stage.freshUser(QStringLiteral("create")));
  device.signIn();
  stage.mount(device.session());
  stage.capture(QStringLiteral("create-vault"));
  type(stage, QStringLiteral("password-new"), QStringLiteral("velmo-notes"));
  stage.capture(QStringLiteral("create-vault-weak"));
  // Two prefixes of the same password, 14 and 13 characters long, make the repeat one character
  // short and so a mismatch.
  type(stage, QStringLiteral("password-new"), kPassword.left(14));
  type(stage, QStringLiteral("password-repeat"), kPassword.left(13));
  stage.capture(QStringLiteral("create-vault-mismatch"));
  type(stage, QStringLiteral("password-new"), kPassword);
  type(stage, QStringLiteral("password-repeat"), kPassword);
  // The acknowledgement is ticked but the create button is not pressed, so the form stays on
  // screen for the picture.
  click(stage, QStringLiteral("vault-ack"));
  stage.capture(QStringLiteral("create-vault-accepted"));
}

void createVaultBusyScene(TourStage& stage) {
  test::SessionDevice& device = stage.device(stage.freshUser(QStringLiteral("busy")));
  device.signIn();
  stage.mount(device.session());
  // The form is filled in before the service is suspended, so the creation request is what meets
  // the silence.
  type(stage, QStringLiteral("password-new"), kPassword);
  type(stage, QStringLiteral("password-repeat"), kPassword);
  click(stage, QStringLiteral("vault-ack"));
  // The service holds its answer, so the screen stays busy for all the pictures.
  stage.service().suspend();
  click(stage, QStringLiteral("vault-create"));
  stage.capture(QStringLiteral("create-vault-busy"));
  stage.service().resume();
  // Waiting for ready lets the creation finish before the scene ends.
  stage.waitFor([&] { return device->status() == NotesStatus::ready; }, "the created vault");
}

void unlockScenes(TourStage& stage) {
  const QString user = stage.freshUser(QStringLiteral("unlock"));
  // Both devices belong to one user: the first has created the vault and is ready, the second has
  // only signed in and therefore has to unlock.
  test::SessionDevice& first = readyDevice(stage, user);
  test::SessionDevice& second = stage.device(user);
  second.signIn();
  stage.mount(second.session());
  stage.capture(QStringLiteral("unlock"));

  type(stage, QStringLiteral("unlock-password"), QStringLiteral("not my password"));
  click(stage, QStringLiteral("unlock-button"));
  auto& unlock = screen<UnlockScreen>(stage, QStringLiteral("unlock-screen"));
  stage.waitFor([&] { return !unlock.isBusy(); }, "the wrong password");
  stage.capture(QStringLiteral("unlock-wrong-password"));

  click(stage, QStringLiteral("unlock-handover"));
  // The wait object is null until the request has been made, and the steps below dereference it.
  stage.waitFor([&] { return unlock.wait() != nullptr; }, "the handover request");
  stage.capture(QStringLiteral("unlock-waiting"));

  // The first device must fetch the requests before front() is read, as front() on an empty list
  // is undefined. The user is fresh, so the only request is the second device's.
  test::awaitTask(first->refreshHandovers());
  test::awaitTask(first->denyHandover(first->handovers().front()));
  stage.waitFor([&] { return unlock.wait()->status() == QLatin1String("denied"); }, "the denial",
                std::chrono::seconds(10));
  stage.capture(QStringLiteral("unlock-denied"));

  // A request nobody answers runs out (the tour's service keeps requests for a few seconds).
  click(stage, QStringLiteral("handover-resend"));
  // After a resend the wait may be missing or may still be the denied one, so both are ruled out.
  // The next wait can then read the status without a null check.
  stage.waitFor([&] { return unlock.wait() != nullptr && unlock.wait()->status() == QLatin1String("pending"); },
                "the second request");
  stage.waitFor([&] { return unlock.wait()->status() == QLatin1String("expired"); }, "the expiry",
                std::chrono::seconds(30));
  stage.capture(QStringLiteral("unlock-expired"));

  // "Approved" lasts only while the received key is checked; the view is shown in that state directly.
  stage.find<HandoverWaitView>(QStringLiteral("handover-wait"))
      ->present(unlock.wait()->code(), QStringLiteral("approved"), false);
  stage.capture(QStringLiteral("unlock-approved"));
  // Both direct pictures reuse the code of the expired request; no device approves anything in
  // this scene.
  stage.find<HandoverWaitView>(QStringLiteral("handover-wait"))
      ->present(unlock.wait()->code(), QStringLiteral("failed"), false);
  stage.capture(QStringLiteral("unlock-failed"));
}

void approvalScene(TourStage& stage) {
  const QString user = stage.freshUser(QStringLiteral("approve"));
  test::SessionDevice& first = readyDevice(stage, user);
  test::SessionDevice& second = stage.device(user);
  second.signIn();
  // Here the roles are turned round: the unlocked device is on the stage and the second one asks
  // in the background.
  stage.mount(first.session());
  // The returned object is kept until the end of the scene, because the second device's side of
  // the exchange has to go on while the code is awaited.
  std::unique_ptr<HandoverWait> wait = test::awaitTask(second->requestHandover());
  test::awaitTask(first->refreshHandovers());
  // findChild returns null while the dialog is absent, which serves as the "not yet" answer.
  stage.waitFor([&] { return stage.window().findChild<QWidget*>(QStringLiteral("approval-dialog")) != nullptr; },
                "the approval dialog");
  // The code shows once the two devices have exchanged their values (a poll on each side).
  stage.waitFor(
      [&] {
        // The panel is looked up again on each try; a missing panel and an empty code both mean
        // that the wait goes on.
        const auto* code = stage.window().findChild<CodePanel*>(QStringLiteral("approval-code"));
        return code != nullptr && !code->text().isEmpty();
      },
      "the verification code", std::chrono::seconds(15));
  stage.capture(QStringLiteral("approval-dialog"));
  wait->dispose();
}

// The initialiser runs with the program's other statics, so the scenes are registered without a
// call from elsewhere.
const bool registered = addFeature(10, QStringLiteral("onboarding"),
                                   {
                                       {QStringLiteral("sign-in"), signInScenes},
                                       {QStringLiteral("sign-in-error"), signInErrorScene},
                                       {QStringLiteral("sign-in-ended"), signInEndedScene},
                                       {QStringLiteral("create-vault"), createVaultScenes},
                                       {QStringLiteral("create-vault-busy"), createVaultBusyScene},
                                       {QStringLiteral("unlock"), unlockScenes},
                                       {QStringLiteral("approval-dialog"), approvalScene},
                                   });

} // namespace
} // namespace velmo::tour
