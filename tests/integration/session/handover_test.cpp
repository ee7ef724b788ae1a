/*
 * Passes a vault key from an unlocked device to one waiting in unlock, through a running service,
 * and checks both ends when this succeeds, is refused, is tampered with or meets an outage. A
 * request carries a commitment to the requester's public key and random value; the approver
 * answers with its own value, the requester reveals the committed one, and then both derive a code
 * to compare. The fixture builds the two devices before each test and the tests drive HandoverWait
 * and HandoverApproval by spinning the event loop. Where a message must be repeated, forged or
 * badly wrapped, a test uses the raw API or a proxy.
 */
#include "core/api/notes_api.h"
#include "core/crypto/crypto_helpers.h"
#include "core/crypto/handover_transcript.h"
#include "core/state/handover_approval.h"
#include "core/state/handover_wait.h"
#include "integration/session/session_fixture.h"
#include "integration/support/service_proxy.h"

using namespace std::chrono_literals;

namespace velmo::test {
namespace {

// Used once, to create the approver's vault. The requester never enters it, so a key it ends up
// with can only have come by handover.
const QString kPassword = QStringLiteral("correct horse battery");

// An unlocked device (the approver) and a signed-in device of the same account waiting in unlock.
class HandoverTest : public SessionTest {
protected:
  void SetUp() override { setUpDevices(serviceUrl()); }

  // An empty requesterUrl sends both devices to url; the outage fixture passes a second address to
  // route the requester alone through its proxy. A failed assertion in here is fatal within SetUp,
  // so googletest skips the test body.
  void setUpDevices(const QUrl& url, const QUrl& requesterUrl = {}) {
    const QString user = freshUser();
    approver = std::make_unique<SessionDevice>(url, user);
    approver->init();
    approver->signIn();
    // The vault must exist before the second device signs in: signing in to an account without one
    // leads to vault creation, not to unlock. The extra dereference reaches the session behind the
    // test device, while a plain arrow calls the device itself.
    awaitTask((*approver)->createVault(kPassword));
    requester = std::make_unique<SessionDevice>(requesterUrl.isEmpty() ? url : requesterUrl, user);
    requester->init();
    requester->signIn();
    ASSERT_EQ((*requester)->status(), NotesStatus::unlock);
  }

  // Resets by hand, in reverse order of creation, so that a derived fixture can end both devices
  // while its own proxy and service are still running.
  void TearDown() override {
    requester.reset();
    approver.reset();
  }

  // A request made through the API as the requester's session would make it; its random value in `nonce`.
  QString createRequest(QByteArray& nonce) {
    // Handed back to the caller because the service gets only the commitment. Without this value a
    // test could neither reveal it nor run a HandoverWait for the request.
    nonce = newHandoverNonce();
    return awaitTask(
        (*requester)->api().createHandover(handoverCommitment(VaultCrypto::publicKeyOf(requesterPair()), nonce)));
  }

  // False means the ten seconds ran out. The approval gets to this phase while the event loop
  // spins, after the requester's value was revealed and found to fit the commitment.
  static bool comparing(const HandoverApproval& approval) {
    return spinUntil([&] { return approval.phase() == HandoverApproval::Phase::comparing; }, 10s);
  }

  // Rebuilt from the seed in the requester's secret store, so a test can act as that device or
  // check which key the service passed on.
  DeviceKeyPair requesterPair() {
    return VaultCrypto::keyPairFromSeed(unb64(QString::fromStdString(requester->secrets().map["seed"])));
  }

  // The approver's list once the request shows up there.
  HandoverPending pendingOnApprover(const QString& requestId) {
    // ASSERT macros need a void function, so a timeout is recorded with EXPECT and the test goes
    // on with the empty request returned at the end.
    EXPECT_TRUE(spinUntil([&] {
      for (const auto& p : (*approver)->handovers()) {
        if (p.id == requestId) return true;
      }
      return false;
    }));
    // Searched again because the condition above only reports success. The entry is returned by
    // value, so a test can keep or alter it whatever happens to the list later.
    for (const auto& p : (*approver)->handovers()) {
      if (p.id == requestId) return p;
    }
    return {};
  }

  std::unique_ptr<SessionDevice> approver;
  std::unique_ptr<SessionDevice> requester;
};

TEST_F(HandoverTest, ApprovalHandsOverTheSameKeyAfterBothShowTheSameCode) {
  const std::unique_ptr<HandoverWait> wait = awaitTask((*requester)->requestHandover());
  EXPECT_EQ(wait->status(), QStringLiteral("pending"));
  EXPECT_TRUE(wait->code().isEmpty()); // no code before the other device's value is known

  // The live "handover" event brings the request to the unlocked device without any polling there.
  const HandoverPending pending = pendingOnApprover(wait->requestId());
  EXPECT_EQ(pending.publicKey, VaultCrypto::publicKeyOf(requesterPair()));
  ASSERT_TRUE(pending.commitment.has_value());
  HandoverApproval approval(approver->session(), pending, 50ms);
  EXPECT_FALSE(awaitTask(approval.approve())); // nothing to compare yet
  // Takes several turns of the event loop: the wait has to see the approver's value and reveal its
  // own before the approval can check the commitment and show a code.
  ASSERT_TRUE(comparing(approval));
  ASSERT_TRUE(spinUntil([&] { return !wait->code().isEmpty(); }));
  // Six bare digits; the space in the middle, as in "123 456", is added by the code panels on
  // screen.
  EXPECT_EQ(approval.code().size(), 6);
  EXPECT_EQ(approval.code(), wait->code());

  EXPECT_TRUE(awaitTask(approval.approve()));
  EXPECT_FALSE(approval.busy());
  EXPECT_FALSE(approval.failed());
  // The request is already off the approver's list when approve() completes, so no spinning is
  // needed here.
  EXPECT_TRUE((*approver)->handovers().empty());

  // Nothing is called on the requester: its wait finds the wrapped key while polling, unwraps it
  // and unlocks the session.
  EXPECT_TRUE(spinUntil([&] { return (*requester)->status() == NotesStatus::ready; }, 10s));
  EXPECT_EQ(wait->status(), QStringLiteral("approved"));
  EXPECT_FALSE(wait->isPolling());
  EXPECT_EQ((*requester)->crypto()->keyBytes(), (*approver)->crypto()->keyBytes());
  // The key must also be in the secret store and not just in memory, as a device that starts with
  // a stored vaultKey comes up ready.
  EXPECT_EQ(unb64(QString::fromStdString(requester->secrets().map["vaultKey"])), (*approver)->crypto()->keyBytes());
}

// A service that shows the approver its own key in place of the requester's, keeping the requester's commitment:
// the revealed value does not open it, so the approver refuses and denies without showing a code.
TEST_F(HandoverTest, ARequesterKeySwappedOnTheWayFailsTheCommitmentCheck) {
  const std::unique_ptr<HandoverWait> wait = awaitTask((*requester)->requestHandover());
  HandoverPending swapped = pendingOnApprover(wait->requestId());
  // Only the key in the test's copy changes; id and commitment stay. The approver checks the
  // commitment over this key, the requester made it over another, so the two cannot match.
  swapped.publicKey = VaultCrypto::publicKeyOf(VaultCrypto::newDeviceKeyPair());
  HandoverApproval approval(approver->session(), swapped, 50ms);
  EXPECT_TRUE(spinUntil([&] { return approval.phase() == HandoverApproval::Phase::mismatch; }, 10s));
  EXPECT_TRUE(approval.code().isEmpty());
  EXPECT_FALSE(awaitTask(approval.approve()));
  // The test never calls deny(), so the denial that ends the wait was sent by the approval itself
  // on finding the mismatch.
  EXPECT_TRUE(spinUntil([&] { return wait->status() == QStringLiteral("denied"); }, 10s));
  EXPECT_EQ((*requester)->status(), NotesStatus::unlock);
}

// An old commitment replayed in a new request (with its value, which the service saw revealed) gives a fresh code:
// the approver's value is new and the request id differs, and a key approved there is wrapped for the requester.
TEST_F(HandoverTest, AReplayedCommitmentGivesAFreshCode) {
  QByteArray nonce;
  const QString first = createRequest(nonce);
  const QString commitment = handoverCommitment(VaultCrypto::publicKeyOf(requesterPair()), nonce);
  HandoverApproval original(approver->session(), pendingOnApprover(first), 50ms);
  // No HandoverWait runs for this request, so the test plays the requester's part. The approver's
  // value has to be fixed before the requester's is revealed; in the other order it could be
  // chosen to steer the code.
  ASSERT_TRUE(spinUntil([&] { return awaitTask((*requester)->api().handoverState(first)).approverNonce.has_value(); }));
  awaitTask((*requester)->api().revealHandover(first, b64url(nonce)));
  ASSERT_TRUE(comparing(original));

  const QString replay = awaitTask((*requester)->api().createHandover(commitment));
  HandoverApproval replayed(approver->session(), pendingOnApprover(replay), 50ms);
  ASSERT_TRUE(
      spinUntil([&] { return awaitTask((*requester)->api().handoverState(replay)).approverNonce.has_value(); }));
  awaitTask((*requester)->api().revealHandover(replay, b64url(nonce)));
  ASSERT_TRUE(comparing(replayed));
  // Six digits allow 1,000,000 codes, so two independent ones would agree by chance about once in
  // a million runs.
  EXPECT_NE(replayed.code(), original.code());

  // Replaying the same request to the same device again finds it already answered.
  HandoverApproval again(approver->session(), pendingOnApprover(replay), 50ms);
  EXPECT_TRUE(spinUntil([&] { return again.phase() == HandoverApproval::Phase::closed; }));
  // A closed request counts as failed, while the outdated one in the next test does not.
  EXPECT_TRUE(again.failed());
}

// A requester too old to commit: the approving device refuses with its "update" message and denies the request,
// so the old device stops waiting.
TEST_F(HandoverTest, ARequestWithoutACommitmentIsRefusedAndDenied) {
  const std::unique_ptr<HandoverWait> wait = awaitTask((*requester)->requestHandover());
  HandoverPending old = pendingOnApprover(wait->requestId());
  // The service holds a normal request; dropping the commitment from the copy gives the approver
  // what a device that sends none would produce.
  old.commitment.reset();
  HandoverApproval approval(approver->session(), old, 50ms);
  // Checked without spinning: the constructor settles this phase, before the event loop gets a
  // turn.
  EXPECT_EQ(approval.phase(), HandoverApproval::Phase::outdated);
  EXPECT_FALSE(awaitTask(approval.approve()));
  EXPECT_TRUE(spinUntil([&] { return wait->status() == QStringLiteral("denied"); }, 10s));
  EXPECT_FALSE(approval.failed());
}

TEST_F(HandoverTest, DenialStopsTheWait) {
  const std::unique_ptr<HandoverWait> wait = awaitTask((*requester)->requestHandover());
  int notified = 0;
  QObject::connect(wait.get(), &HandoverWait::changed, [&] { ++notified; });
  HandoverApproval approval(approver->session(), pendingOnApprover(wait->requestId()), 50ms);
  EXPECT_TRUE(awaitTask(approval.deny()));
  EXPECT_TRUE((*approver)->handovers().empty());

  EXPECT_TRUE(spinUntil([&] { return wait->status() == QStringLiteral("denied"); }, 5s));
  EXPECT_FALSE(wait->isPolling());
  // A listener is told once about the denial, not once for the new status and again for the end of
  // polling.
  EXPECT_EQ(notified, 1);
  EXPECT_EQ((*requester)->status(), NotesStatus::unlock);
}

TEST_F(HandoverTest, AnsweringAClosedRequestFailsAndKeepsItListed) {
  const std::unique_ptr<HandoverWait> wait = awaitTask((*requester)->requestHandover());
  const HandoverPending pending = pendingOnApprover(wait->requestId());
  // Sent past the approver's session, so the service has closed the request while the session's
  // list still holds it.
  awaitTask((*approver)->api().denyHandover(pending.id));

  HandoverApproval approval(approver->session(), pending, 50ms);
  EXPECT_TRUE(spinUntil([&] { return approval.phase() == HandoverApproval::Phase::closed; }));
  EXPECT_FALSE(awaitTask(approval.approve()));
  EXPECT_TRUE(approval.failed());
  EXPECT_FALSE(approval.busy());
  // The entry stays after the failed answer, whereas an approval or denial that gets through
  // removes it.
  ASSERT_EQ((*approver)->handovers().size(), 1u);
  EXPECT_EQ((*approver)->handovers().front().id, pending.id);
}

TEST_F(HandoverTest, VanishedRequestEndsAsExpired) {
  // A new id names a request the service does not know. A wait built by hand needs start(), unlike
  // the one requestHandover() returns.
  HandoverWait wait(requester->session(), newId(), requesterPair(), newHandoverNonce(), 50ms);
  wait.start();
  // An unknown request ends the wait, while a network failure leaves it pending and polling.
  EXPECT_TRUE(spinUntil([&] { return wait.status() == QStringLiteral("expired"); }));
  EXPECT_FALSE(wait.isPolling());
}

TEST_F(HandoverTest, KeyWrappedForAnotherRequestEndsAsFailed) {
  const std::unique_ptr<HandoverWait> wait = awaitTask((*requester)->requestHandover());
  const HandoverPending pending = pendingOnApprover(wait->requestId());
  HandoverApproval approval(approver->session(), pending, 50ms);
  ASSERT_TRUE(comparing(approval));
  const DeviceKeyPair own =
      VaultCrypto::keyPairFromSeed(unb64(QString::fromStdString(approver->secrets().map["seed"])));
  // Sender and recipient keys are right and only the request id is another one, so unwrapping
  // under the real id has to fail. approve() would have used the proper id, hence the raw API
  // call.
  const QString wrongWrap = (*approver)->crypto()->wrapForDevice(own, pending.publicKey, newId());
  awaitTask((*approver)->api().approveHandover(pending.id, wrongWrap));

  EXPECT_TRUE(spinUntil([&] { return wait->status() == QStringLiteral("failed"); }, 5s));
  EXPECT_FALSE(wait->isPolling());
  EXPECT_EQ((*requester)->status(), NotesStatus::unlock);
  // The failed key leaves nothing half unlocked: the session has no crypto and stays in unlock.
  EXPECT_FALSE((*requester)->crypto().has_value());
}

TEST_F(HandoverTest, DeviceThatIsNotReadyKeepsNoList) {
  const std::unique_ptr<HandoverWait> wait = awaitTask((*requester)->requestHandover());
  // Called for its waiting alone: the request must be listed somewhere before an empty list on the
  // third device means anything.
  pendingOnApprover(wait->requestId());
  // Same account, signed in but not unlocked, so it has no key to hand over and even an explicit
  // refresh leaves its list empty.
  SessionDevice third(serviceUrl(), requester->browser().user);
  third.init();
  third.signIn();
  awaitTask(third->refreshHandovers());
  EXPECT_TRUE(third->handovers().empty());
}

TEST_F(HandoverTest, DisposedWaitStopsNotifying) {
  const std::unique_ptr<HandoverWait> wait = awaitTask((*requester)->requestHandover());
  int notified = 0;
  QObject::connect(wait.get(), &HandoverWait::changed, [&] { ++notified; });
  wait->dispose();
  EXPECT_FALSE(wait->isPolling());
  awaitTask((*approver)->denyHandover(pendingOnApprover(wait->requestId())));
  // Nothing must happen here, so there is no condition to wait for. The time lets a poll that
  // outlived dispose() fetch the denial and show itself.
  spinFor(2500ms);
  EXPECT_EQ(wait->status(), QStringLiteral("pending"));
  EXPECT_EQ(notified, 0);
}

// A service of the test's own that can go away; the requester reaches it through a proxy that counts requests.
class HandoverOutageTest : public HandoverTest {
protected:
  // Does not call the base SetUp, which would build the devices against the common service. The
  // order is fixed: the proxy needs the service's port, and the devices need both addresses.
  void SetUp() override {
    own = std::make_unique<TestService>(QStringLiteral(VELMO_SERVICE_BIN));
    proxy = std::make_unique<ServiceProxy>(own->port());
    setUpDevices(own->baseUrl(), proxy->baseUrl());
  }
  void TearDown() override {
    // Devices go first, then the proxy, then the service, so each goes while what it talks to is
    // still there.
    HandoverTest::TearDown();
    proxy.reset();
    own.reset();
  }
  std::unique_ptr<TestService> own;
  std::unique_ptr<ServiceProxy> proxy;
};

TEST_F(HandoverOutageTest, AtMostOnePollIsInFlight) {
  QByteArray nonce;
  const QString requestId = createRequest(nonce);
  // At 20 ms between polls, the 400 ms below leave room for about twenty requests if the wait did
  // not hold back for the open one.
  HandoverWait wait(requester->session(), requestId, requesterPair(), nonce, 20ms);
  const QByteArray path = "/api/v1/handover/" + requestId.toLatin1();
  wait.start();
  ASSERT_TRUE(spinUntil([&] { return !proxy->requestsTo("GET", path).empty(); }));

  // Suspending leaves a request open without an answer, where stopping the service would make it
  // fail and permit the next poll.
  own->suspend();
  // Lets a poll already under way reach the proxy, so that it is part of the count taken next.
  spinFor(100ms);
  const std::size_t before = proxy->requestsTo("GET", path).size();
  spinFor(400ms);
  EXPECT_EQ(proxy->requestsTo("GET", path).size(), before);

  own->resume();
  // At least three further requests must arrive, which shows that regular polling resumed and not
  // merely that the open request finished.
  EXPECT_TRUE(spinUntil([&] { return proxy->requestsTo("GET", path).size() > before + 2; }));
  EXPECT_EQ(wait.status(), QStringLiteral("pending"));
}

TEST_F(HandoverOutageTest, NetworkFailuresWhilePollingAreRetriedSilently) {
  QByteArray nonce;
  const QString requestId = createRequest(nonce);
  // Needs the very value createRequest() committed to; with another one the approver would find a
  // mismatch after the reveal.
  HandoverWait wait(requester->session(), requestId, requesterPair(), nonce, 50ms);
  int notified = 0;
  QObject::connect(&wait, &HandoverWait::changed, [&] { ++notified; });
  wait.start();

  own->stop();
  // Long enough for several polls at 50 ms to fail.
  spinFor(400ms);
  EXPECT_EQ(wait.status(), QStringLiteral("pending"));
  EXPECT_TRUE(wait.isPolling());
  EXPECT_EQ(notified, 0);

  // The proxy learned the port once, so the service must return on the same one, with the request
  // still stored.
  own->start();
  // The outage hit the approver's connection too, so the list is fetched and not left to a live
  // event.
  awaitTask((*approver)->refreshHandovers());
  HandoverApproval approval(approver->session(), pendingOnApprover(requestId), 50ms);
  ASSERT_TRUE(comparing(approval));
  EXPECT_TRUE(awaitTask(approval.approve()));
  EXPECT_TRUE(spinUntil([&] { return (*requester)->status() == NotesStatus::ready; }));
  EXPECT_EQ((*requester)->crypto()->keyBytes(), (*approver)->crypto()->keyBytes());
}

// A service that shows the requester another key and value as the approver's answer: the requester reveals and
// shows a code made with them, the approver one made with its own, and the two codes differ.
TEST_F(HandoverOutageTest, AnApproverKeySwappedOnTheWayGivesTheTwoDevicesDifferentCodes) {
  QByteArray nonce;
  const QString requestId = createRequest(nonce);
  const HandoverPending pending = pendingOnApprover(requestId);
  HandoverApproval approval(approver->session(), pending, 50ms);
  // The approver talks to the service directly, so the genuine answer is in place there before the
  // hook hides it from the requester.
  ASSERT_TRUE(
      spinUntil([&] { return awaitTask((*approver)->api().handoverState(requestId)).approverNonce.has_value(); }));

  nlohmann::ordered_json forged = {
      {"status", "pending"},
      {"commitment", pending.commitment->toStdString()},
      {"approverPublicKey", VaultCrypto::publicKeyOf(VaultCrypto::newDeviceKeyPair()).toStdString()},
      {"approverNonce", b64url(newHandoverNonce()).toStdString()},
      {"requesterNonce", nullptr},
      {"wrappedKey", nullptr},
      {"expiresAt", "2030-01-01T00:00:00.000Z"}};
  const QByteArray statePath = "/api/v1/handover/" + requestId.toLatin1();
  proxy->setHook([&](const ProxiedRequest& request) -> std::optional<QByteArray> {
    // Replaces just the state the requester polls for. Its other calls, the reveal among them,
    // reach the real service.
    if (request.method == "GET" && request.target == statePath)
      return ServiceProxy::response(200, QByteArray::fromStdString(forged.dump()));
    return std::nullopt;
  });
  // Created after the hook, as an earlier poll could have picked up the genuine answer.
  HandoverWait wait(requester->session(), requestId, requesterPair(), nonce, 50ms);
  wait.start();
  ASSERT_TRUE(spinUntil([&] { return !wait.code().isEmpty(); }, 10s));
  ASSERT_TRUE(comparing(approval)) << "the requester's real value opens its commitment";
  // The commitment covers the requester's side alone, so the approver notices nothing; comparing
  // the two codes is what exposes the swap.
  EXPECT_NE(approval.code(), wait.code());
}

} // namespace
} // namespace velmo::test
