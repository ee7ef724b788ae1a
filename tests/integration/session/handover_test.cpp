#include "core/api/notes_api.h"
#include "core/crypto/crypto_helpers.h"
#include "core/state/handover_approval.h"
#include "core/state/handover_wait.h"
#include "integration/session/session_fixture.h"
#include "integration/support/service_proxy.h"

using namespace std::chrono_literals;

namespace velmo::test {
namespace {

const QString kPassword = QStringLiteral("correct horse battery");

// An unlocked device (the approver) and a signed-in device of the same account waiting in unlock.
class HandoverTest : public SessionTest {
protected:
  void SetUp() override { setUpDevices(serviceUrl()); }

  void setUpDevices(const QUrl& url, const QUrl& requesterUrl = {}) {
    const QString user = freshUser();
    approver = std::make_unique<SessionDevice>(url, user);
    approver->init();
    approver->signIn();
    awaitTask((*approver)->createVault(kPassword));
    requester = std::make_unique<SessionDevice>(requesterUrl.isEmpty() ? url : requesterUrl, user);
    requester->init();
    requester->signIn();
    ASSERT_EQ((*requester)->status(), NotesStatus::unlock);
  }

  void TearDown() override {
    requester.reset();
    approver.reset();
  }

  DeviceKeyPair requesterPair() {
    return VaultCrypto::keyPairFromSeed(unb64(QString::fromStdString(requester->secrets().map["seed"])));
  }

  // The approver's list once the request shows up there.
  HandoverPending pendingOnApprover(const QString& requestId) {
    EXPECT_TRUE(spinUntil([&] {
      for (const auto& p : (*approver)->handovers()) {
        if (p.id == requestId) return true;
      }
      return false;
    }));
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
  EXPECT_EQ(wait->code().size(), 6);

  // The live "handover" event brings the request to the unlocked device without any polling there.
  const HandoverPending pending = pendingOnApprover(wait->requestId());
  EXPECT_EQ(pending.publicKey, VaultCrypto::publicKeyOf(requesterPair()));
  HandoverApproval approval(approver->session(), pending);
  EXPECT_EQ(approval.code(), wait->code());
  HandoverPending impostor = pending;
  impostor.publicKey = VaultCrypto::publicKeyOf(VaultCrypto::newDeviceKeyPair());
  EXPECT_NE(HandoverApproval(approver->session(), impostor).code(), wait->code());

  EXPECT_TRUE(awaitTask(approval.approve()));
  EXPECT_FALSE(approval.busy());
  EXPECT_FALSE(approval.failed());
  EXPECT_TRUE((*approver)->handovers().empty());

  EXPECT_TRUE(spinUntil([&] { return (*requester)->status() == NotesStatus::ready; }, 10s));
  EXPECT_EQ(wait->status(), QStringLiteral("approved"));
  EXPECT_FALSE(wait->isPolling());
  EXPECT_EQ((*requester)->crypto()->keyBytes(), (*approver)->crypto()->keyBytes());
  EXPECT_EQ(unb64(QString::fromStdString(requester->secrets().map["vaultKey"])), (*approver)->crypto()->keyBytes());
}

TEST_F(HandoverTest, DenialStopsTheWait) {
  const std::unique_ptr<HandoverWait> wait = awaitTask((*requester)->requestHandover());
  int notified = 0;
  QObject::connect(wait.get(), &HandoverWait::changed, [&] { ++notified; });
  HandoverApproval approval(approver->session(), pendingOnApprover(wait->requestId()));
  EXPECT_TRUE(awaitTask(approval.deny()));
  EXPECT_TRUE((*approver)->handovers().empty());

  EXPECT_TRUE(spinUntil([&] { return wait->status() == QStringLiteral("denied"); }, 5s));
  EXPECT_FALSE(wait->isPolling());
  EXPECT_EQ(notified, 1);
  EXPECT_EQ((*requester)->status(), NotesStatus::unlock);
}

TEST_F(HandoverTest, AnsweringAClosedRequestFailsAndKeepsItListed) {
  const std::unique_ptr<HandoverWait> wait = awaitTask((*requester)->requestHandover());
  const HandoverPending pending = pendingOnApprover(wait->requestId());
  awaitTask((*approver)->api().denyHandover(pending.id));

  HandoverApproval approval(approver->session(), pending);
  EXPECT_FALSE(awaitTask(approval.approve()));
  EXPECT_TRUE(approval.failed());
  EXPECT_FALSE(approval.busy());
  ASSERT_EQ((*approver)->handovers().size(), 1u);
  EXPECT_EQ((*approver)->handovers().front().id, pending.id);
}

TEST_F(HandoverTest, VanishedRequestEndsAsExpired) {
  HandoverWait wait(requester->session(), newId(), requesterPair(), 50ms);
  wait.start();
  EXPECT_TRUE(spinUntil([&] { return wait.status() == QStringLiteral("expired"); }));
  EXPECT_FALSE(wait.isPolling());
}

TEST_F(HandoverTest, KeyWrappedForAnotherRequestEndsAsFailed) {
  const std::unique_ptr<HandoverWait> wait = awaitTask((*requester)->requestHandover());
  const HandoverPending pending = pendingOnApprover(wait->requestId());
  const DeviceKeyPair own =
      VaultCrypto::keyPairFromSeed(unb64(QString::fromStdString(approver->secrets().map["seed"])));
  const QString wrongWrap = (*approver)->crypto()->wrapForDevice(own, pending.publicKey, newId());
  awaitTask((*approver)->api().approveHandover(pending.id, VaultCrypto::publicKeyOf(own), wrongWrap));

  EXPECT_TRUE(spinUntil([&] { return wait->status() == QStringLiteral("failed"); }, 5s));
  EXPECT_FALSE(wait->isPolling());
  EXPECT_EQ((*requester)->status(), NotesStatus::unlock);
  EXPECT_FALSE((*requester)->crypto().has_value());
}

TEST_F(HandoverTest, DeviceThatIsNotReadyKeepsNoList) {
  const std::unique_ptr<HandoverWait> wait = awaitTask((*requester)->requestHandover());
  pendingOnApprover(wait->requestId());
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
  spinFor(2500ms);
  EXPECT_EQ(wait->status(), QStringLiteral("pending"));
  EXPECT_EQ(notified, 0);
}

// A service of the test's own that can go away; the requester reaches it through a proxy that counts requests.
class HandoverOutageTest : public HandoverTest {
protected:
  void SetUp() override {
    own = std::make_unique<TestService>(QStringLiteral(VELMO_SERVICE_BIN));
    proxy = std::make_unique<ServiceProxy>(own->port());
    setUpDevices(own->baseUrl(), proxy->baseUrl());
  }
  void TearDown() override {
    HandoverTest::TearDown();
    proxy.reset();
    own.reset();
  }
  std::unique_ptr<TestService> own;
  std::unique_ptr<ServiceProxy> proxy;
};

TEST_F(HandoverOutageTest, AtMostOnePollIsInFlight) {
  const QString requestId = awaitTask((*requester)->api().createHandover());
  HandoverWait wait(requester->session(), requestId, requesterPair(), 20ms);
  const QByteArray path = "/api/v1/handover/" + requestId.toLatin1();
  wait.start();
  ASSERT_TRUE(spinUntil([&] { return !proxy->requestsTo("GET", path).empty(); }));

  own->suspend();
  spinFor(100ms);
  const std::size_t before = proxy->requestsTo("GET", path).size();
  spinFor(400ms);
  EXPECT_EQ(proxy->requestsTo("GET", path).size(), before);

  own->resume();
  EXPECT_TRUE(spinUntil([&] { return proxy->requestsTo("GET", path).size() > before + 2; }));
  EXPECT_EQ(wait.status(), QStringLiteral("pending"));
}

TEST_F(HandoverOutageTest, NetworkFailuresWhilePollingAreRetriedSilently) {
  const QString requestId = awaitTask((*requester)->api().createHandover());
  HandoverWait wait(requester->session(), requestId, requesterPair(), 50ms);
  int notified = 0;
  QObject::connect(&wait, &HandoverWait::changed, [&] { ++notified; });
  wait.start();

  own->stop();
  spinFor(400ms);
  EXPECT_EQ(wait.status(), QStringLiteral("pending"));
  EXPECT_TRUE(wait.isPolling());
  EXPECT_EQ(notified, 0);

  own->start();
  awaitTask((*approver)->refreshHandovers());
  HandoverApproval approval(approver->session(), pendingOnApprover(requestId));
  EXPECT_TRUE(awaitTask(approval.approve()));
  EXPECT_TRUE(spinUntil([&] { return (*requester)->status() == NotesStatus::ready; }));
  EXPECT_EQ((*requester)->crypto()->keyBytes(), (*approver)->crypto()->keyBytes());
}

} // namespace
} // namespace velmo::test
