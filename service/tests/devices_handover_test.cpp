// Devices and their revocation, key handover requests, and the live channel's events.
#include "service_fixture.h"

#include <chrono>
#include <thread>

namespace velmo::service::testkit {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

constexpr auto kEventWait = 5s;

bool isIsoTime(const json::value& v) {
  return v.is_string() && v.get_string().size() == 24 && v.get_string().back() == 'Z';
}

using DevicesTest = ServiceTest;

TEST_P(DevicesTest, listingShowsTheAccountsDevicesAndRemovalRevokesAtOnce) {
  const auto a = device("alice", "Laptop");
  const auto b = device("alice", "Desktop");
  device("bob", "Other");
  auto ca = client(a);
  auto cb = client(b);

  const auto list = ca->get("/api/v1/devices").json().as_array();
  ASSERT_EQ(list.size(), 2u);
  for (const auto& d : list) {
    EXPECT_TRUE(d.at("id").is_string());
    EXPECT_EQ(d.at("platform"), "windows");
    EXPECT_TRUE(isIsoTime(d.at("createdAt")));
    EXPECT_TRUE(d.at("lastSeenAt").is_null() || isIsoTime(d.at("lastSeenAt")));
    EXPECT_TRUE(d.at("hasKey").is_bool());
    EXPECT_EQ(d.at("current"), d.at("id").as_string() == a.deviceId);
    EXPECT_EQ(d.at("name"), d.at("id").as_string() == a.deviceId ? "Laptop" : "Desktop");
  }

  WsClient live(port(), b.token);
  ASSERT_EQ(live.handshakeStatus(), 101);
  EXPECT_EQ(ca->request("DELETE", "/api/v1/devices/" + b.deviceId).status, 204);
  EXPECT_FALSE(live.next(kEventWait).has_value());
  EXPECT_TRUE(live.closedByServer());
  EXPECT_EQ(cb->get("/api/v1/vault").status, 401);
  EXPECT_EQ(cb->get("/api/v1/vault").errorCode(), "UNAUTHORIZED");
  EXPECT_EQ(WsClient(port(), b.token).handshakeStatus(), 401);
  EXPECT_EQ(ca->request("DELETE", "/api/v1/devices/" + b.deviceId).status, 404);
  EXPECT_EQ(ca->get("/api/v1/devices").json().as_array().size(), 1u);

  // Signing out revokes the caller's own token.
  EXPECT_LT(ca->request("POST", "/api/v1/auth/signout").status, 300);
  EXPECT_EQ(ca->get("/api/v1/devices").status, 401);
  EXPECT_EQ(WsClient(port(), "").handshakeStatus(), 401);
}

TEST_P(DevicesTest, handoverIsApprovedOrDeniedByAnotherDeviceOfTheAccount) {
  const auto approver = device("alice", "Laptop");
  const auto requester = device("alice", "New PC");
  auto ca = client(approver);
  auto cr = client(requester);
  WsClient approverLive(port(), approver.token);

  for (const bool approve : {true, false}) {
    const auto created = cr->send("POST", "/api/v1/handover", json::object());
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string id = textOf(created.json().at("requestId"));
    const auto event = approverLive.next(kEventWait);
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(json::parse(*event), json::value({{"event", "handover"}}));

    const auto pending = ca->get("/api/v1/handover/pending").json().as_array();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.at(0).at("id").as_string(), id);
    EXPECT_EQ(pending.at(0).at("deviceName"), "New PC");
    EXPECT_EQ(pending.at(0).at("publicKey").as_string(), requester.publicKey);
    EXPECT_EQ(pending.at(0).at("platform"), "windows");
    EXPECT_TRUE(isIsoTime(pending.at(0).at("createdAt")));
    EXPECT_TRUE(isIsoTime(pending.at(0).at("expiresAt")));
    EXPECT_TRUE(cr->get("/api/v1/handover/pending").json().as_array().empty()); // not offered to the requester itself

    auto state = cr->get("/api/v1/handover/" + id).json();
    EXPECT_EQ(state.at("status"), "pending");
    EXPECT_TRUE(state.at("wrappedKey").is_null());
    EXPECT_TRUE(state.at("approverPublicKey").is_null());
    EXPECT_EQ(cr->send("POST", "/api/v1/handover/" + id + "/deny", json::object()).status, 403);

    const std::string wrapped = base64(randomBytes(72));
    const auto answer = approve ? ca->send("POST", "/api/v1/handover/" + id + "/approve",
                                           {{"wrappedKey", wrapped}, {"approverPublicKey", approver.publicKey}})
                                : ca->send("POST", "/api/v1/handover/" + id + "/deny", json::object());
    EXPECT_LT(answer.status, 300) << answer.body;
    state = cr->get("/api/v1/handover/" + id).json();
    EXPECT_EQ(state.at("status"), approve ? "approved" : "denied");
    EXPECT_EQ(state.at("wrappedKey"), approve ? json::value(wrapped) : json::value(nullptr));
    EXPECT_EQ(state.at("approverPublicKey"), approve ? json::value(approver.publicKey) : json::value(nullptr));
    EXPECT_TRUE(ca->get("/api/v1/handover/pending").json().as_array().empty());
    EXPECT_EQ(ca->send("POST", "/api/v1/handover/" + id + "/deny", json::object()).status, 409);
  }
  EXPECT_EQ(cr->get("/api/v1/handover/" + newUuid()).status, 404);
}

TEST_P(DevicesTest, expiredHandoverRequestsReportExpiredAndCannotBeAnswered) {
  const auto shortLived = startService({"--handover-ttl", "1"});
  const auto approver = signIn(shortLived->port(), "alice", "Laptop");
  const auto requester = signIn(shortLived->port(), "alice", "New PC");
  HttpClient ca(shortLived->port(), approver.token);
  HttpClient cr(shortLived->port(), requester.token);
  const std::string id = textOf(cr.send("POST", "/api/v1/handover", json::object()).json().at("requestId"));
  EXPECT_EQ(ca.get("/api/v1/handover/pending").json().as_array().size(), 1u);
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(cr.get("/api/v1/handover/" + id).json().at("status"), "expired");
  EXPECT_TRUE(ca.get("/api/v1/handover/pending").json().as_array().empty());
  EXPECT_EQ(ca.send("POST", "/api/v1/handover/" + id + "/approve",
                    {{"wrappedKey", base64(randomBytes(72))}, {"approverPublicKey", approver.publicKey}})
                .status,
            409);
}

TEST_P(DevicesTest, acceptedPushesAreAnnouncedToTheAccountsOtherDevices) {
  const auto a = device("alice", "A");
  const auto b = device("alice", "B");
  const auto stranger = device("bob", "C");
  WsClient liveA(port(), a.token);
  WsClient liveB(port(), b.token);
  WsClient liveStranger(port(), stranger.token);
  auto ca = client(a);
  push(*ca, {change(newUuid(), 0, "one"), change(newUuid(), 0, "two")});
  const auto event = liveB.next(kEventWait);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(json::parse(*event), json::value({{"event", "sync"}, {"rev", 2}}));

  // A rejected-only push changes nothing and announces nothing; the next accepted one does.
  push(*ca, {change(newUuid(), 3, "stale")});
  push(*ca, {change(newUuid(), 0, "three")});
  EXPECT_EQ(json::parse(liveB.next(kEventWait).value_or("{}")), json::value({{"event", "sync"}, {"rev", 3}}));
  EXPECT_FALSE(liveA.next(300ms).has_value());        // not echoed to the device that pushed
  EXPECT_FALSE(liveStranger.next(300ms).has_value()); // nor to another account
}

INSTANTIATE_TEST_SUITE_P(Storage, DevicesTest, everyStorage(), storageName);

} // namespace
} // namespace velmo::service::testkit
