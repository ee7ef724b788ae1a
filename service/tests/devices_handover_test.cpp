// Devices and their revocation, key handover requests, and the live channel's events.
#include "service_fixture.h"

#include <chrono>
#include <thread>

namespace velmo::service::testkit {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

// The longest wait for an event or a closed connection that must come. Checks that nothing arrives
// use a much shorter wait, since they have to sit through all of it.
constexpr auto kEventWait = 5s;

// Checks the shape only: YYYY-MM-DDTHH:MM:SS.sssZ has 24 characters. The type is tested first
// because get_string requires a string.
bool isIsoTime(const json::value& v) {
  return v.is_string() && v.get_string().size() == 24 && v.get_string().back() == 'Z';
}

using DevicesTest = ServiceTest;

// Builds a JSON object whose values are all strings. If a key is given twice, the later value
// wins.
json::object fields(std::initializer_list<std::pair<const char*, std::string>> members) {
  json::object object;
  for (const auto& [key, value] : members)
    object[key] = value;
  return object;
}

// A handover commitment or random value: 32 bytes as base64url.
std::string nonce() {
  return base64Url(randomBytes(32));
}

// Follows one device from listing to removal. Its token must stop working for requests, for the
// connection already open and for new connections, while the device that removed it carries on
// until it signs out.
TEST_P(DevicesTest, listingShowsTheAccountsDevicesAndRemovalRevokesAtOnce) {
  const auto a = device("alice", "Laptop");
  const auto b = device("alice", "Desktop");
  // Belongs to another account, so the list below must hold two devices, not three.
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
    // "current" marks the device that asks, so it is true for the laptop's entry and false for the
    // desktop's.
    EXPECT_EQ(d.at("current"), d.at("id").as_string() == a.deviceId);
    EXPECT_EQ(d.at("name"), d.at("id").as_string() == a.deviceId ? "Laptop" : "Desktop");
  }

  // Opened before the removal, because the test is about a connection that is already running.
  // Without the 101 there would be nothing to cut off.
  WsClient live(port(), b.token);
  ASSERT_EQ(live.handshakeStatus(), 101);
  EXPECT_EQ(ca->request("DELETE", "/api/v1/devices/" + b.deviceId).status, 204);
  EXPECT_FALSE(live.next(kEventWait).has_value());
  // An empty result from next() could also be a timeout; this tells the two apart.
  EXPECT_TRUE(live.closedByServer());
  EXPECT_EQ(cb->get("/api/v1/vault").status, 401);
  EXPECT_EQ(cb->get("/api/v1/vault").errorCode(), "UNAUTHORIZED");
  EXPECT_EQ(WsClient(port(), b.token).handshakeStatus(), 401);
  // The device is already gone, so a second removal finds nothing.
  EXPECT_EQ(ca->request("DELETE", "/api/v1/devices/" + b.deviceId).status, 404);
  EXPECT_EQ(ca->get("/api/v1/devices").json().as_array().size(), 1u);

  // Signing out revokes the caller's own token.
  EXPECT_LT(ca->request("POST", "/api/v1/auth/signout").status, 300);
  EXPECT_EQ(ca->get("/api/v1/devices").status, 401);
  EXPECT_EQ(WsClient(port(), "").handshakeStatus(), 401);
}

// The service stores and relays a handover in turns: the requester's commitment with the request, then the
// approver's key and value, then the requester's value, then the wrapped key. Each step is taken once, by its own
// side, in that order.
TEST_P(DevicesTest, handoverIsRelayedInTurnsAndApprovedOrDeniedByAnotherDeviceOfTheAccount) {
  const auto approver = device("alice", "Laptop");
  const auto requester = device("alice", "New PC");
  auto ca = client(approver);
  auto cr = client(requester);
  // Connected before the first request is made, so that its event cannot be missed.
  WsClient approverLive(port(), approver.token);

  // Both rounds use the same devices and differ only in the last step. The second relies on the
  // first request having left the pending list, as it expects exactly one entry.
  for (const bool approve : {true, false}) {
    const std::string commitment = base64Url(randomBytes(32));
    const auto created = cr->send("POST", "/api/v1/handover", {{"commitment", commitment}});
    ASSERT_EQ(created.status, 200) << created.body;
    const std::string id = textOf(created.json().at("requestId"));
    const auto event = approverLive.next(kEventWait);
    ASSERT_TRUE(event.has_value());
    // The event carries no id or details; the approver learns them from the pending list.
    EXPECT_EQ(json::parse(*event), json::value({{"event", "handover"}}));

    const auto pending = ca->get("/api/v1/handover/pending").json().as_array();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.at(0).at("id").as_string(), id);
    EXPECT_EQ(pending.at(0).at("deviceName"), "New PC");
    // The request itself held only a commitment, so this key comes from what the service knows
    // about the requesting device.
    EXPECT_EQ(pending.at(0).at("publicKey").as_string(), requester.publicKey);
    EXPECT_EQ(pending.at(0).at("commitment").as_string(), commitment);
    EXPECT_EQ(pending.at(0).at("platform"), "windows");
    EXPECT_TRUE(isIsoTime(pending.at(0).at("createdAt")));
    EXPECT_TRUE(isIsoTime(pending.at(0).at("expiresAt")));
    EXPECT_TRUE(cr->get("/api/v1/handover/pending").json().as_array().empty()); // not offered to the requester itself

    // Read again after each step, since it is a snapshot and does not follow the request.
    auto state = cr->get("/api/v1/handover/" + id).json();
    EXPECT_EQ(state.at("status"), "pending");
    EXPECT_EQ(state.at("commitment").as_string(), commitment);
    for (const char* key : {"wrappedKey", "approverPublicKey", "approverNonce", "requesterNonce"})
      EXPECT_TRUE(state.at(key).is_null()) << key;
    // The requester may not decide on its own request. Here and in the two refusals below, 403
    // means the wrong side, unlike the 409 for a wrong turn.
    EXPECT_EQ(cr->send("POST", "/api/v1/handover/" + id + "/deny", json::object()).status, 403);

    const std::string approverNonce = base64Url(randomBytes(32));
    EXPECT_EQ(cr->send("POST", "/api/v1/handover/" + id + "/answer",
                       {{"approverPublicKey", requester.publicKey}, {"approverNonce", approverNonce}})
                  .status,
              403);
    const auto answered = ca->send("POST", "/api/v1/handover/" + id + "/answer",
                                   {{"approverPublicKey", approver.publicKey}, {"approverNonce", approverNonce}});
    EXPECT_EQ(answered.status, 204) << answered.body;
    state = cr->get("/api/v1/handover/" + id).json();
    EXPECT_EQ(state.at("approverPublicKey").as_string(), approver.publicKey);
    EXPECT_EQ(state.at("approverNonce").as_string(), approverNonce);
    // The approver's values are in, but the requester's is not yet revealed: the approver had to
    // choose without seeing it.
    EXPECT_TRUE(state.at("requesterNonce").is_null());

    const std::string requesterNonce = base64Url(randomBytes(32));
    // The same value is refused from the approver and accepted from the requester, so the sender
    // decides and not the content.
    EXPECT_EQ(ca->send("POST", "/api/v1/handover/" + id + "/reveal", {{"requesterNonce", requesterNonce}}).status, 403);
    EXPECT_EQ(cr->send("POST", "/api/v1/handover/" + id + "/reveal", {{"requesterNonce", requesterNonce}}).status, 204);
    EXPECT_EQ(ca->get("/api/v1/handover/" + id).json().at("requesterNonce").as_string(), requesterNonce);

    const std::string wrapped = base64(randomBytes(72));
    const auto answer = approve ? ca->send("POST", "/api/v1/handover/" + id + "/approve", {{"wrappedKey", wrapped}})
                                : ca->send("POST", "/api/v1/handover/" + id + "/deny", json::object());
    EXPECT_LT(answer.status, 300) << answer.body;
    state = cr->get("/api/v1/handover/" + id).json();
    EXPECT_EQ(state.at("status"), approve ? "approved" : "denied");
    // A denied request never gets a wrapped key, though the approver's public key from the answer
    // stays readable.
    EXPECT_EQ(state.at("wrappedKey"), approve ? json::value(wrapped) : json::value(nullptr));
    EXPECT_EQ(state.at("approverPublicKey").as_string(), approver.publicKey);
    EXPECT_TRUE(ca->get("/api/v1/handover/pending").json().as_array().empty());
    // A decided request is closed: even repeating the same denial is a conflict.
    EXPECT_EQ(ca->send("POST", "/api/v1/handover/" + id + "/deny", json::object()).status, 409);
  }
  EXPECT_EQ(cr->get("/api/v1/handover/" + newUuid()).status, 404);
}

// No step can be taken out of turn or a second time, so nobody can change a value after seeing the other side's;
// a request without a commitment (from a device that predates them) cannot be answered at all.
TEST_P(DevicesTest, handoverStepsOutOfTurnRepeatedOrOnRequestsWithoutCommitmentAreRefused) {
  // The third device shows that an answer ties the request to the device that gave it, not just to
  // the account.
  const auto approver = device("alice", "Laptop");
  const auto second = device("alice", "Desktop");
  const auto requester = device("alice", "New PC");
  auto ca = client(approver);
  auto cs = client(second);
  auto cr = client(requester);
  const auto post = [](HttpClient& c, const std::string& id, const std::string& step, const json::object& body) {
    return c.send("POST", "/api/v1/handover/" + id + "/" + step, body);
  };
  // These bodies are well formed and used again and again, so a refusal comes from the turn or the
  // sender. The same approval is refused twice here before it is accepted.
  const json::object answer = fields({{"approverPublicKey", approver.publicKey}, {"approverNonce", nonce()}});
  const json::object reveal = fields({{"requesterNonce", nonce()}});
  const json::object approve = fields({{"wrappedKey", base64(randomBytes(72))}});

  const std::string id =
      textOf(cr->send("POST", "/api/v1/handover", fields({{"commitment", nonce()}})).json().at("requestId"));
  EXPECT_EQ(post(*cr, id, "reveal", reveal).status, 409);   // nothing to reveal against yet
  EXPECT_EQ(post(*ca, id, "approve", approve).status, 409); // no approval before the exchange
  EXPECT_EQ(post(*ca, id, "answer", answer).status, 204);
  // Once answered, the request leaves the other device's list but stays on that of the device that
  // answered, which still has to approve.
  EXPECT_TRUE(cs->get("/api/v1/handover/pending").json().as_array().empty()); // answered by another device
  EXPECT_EQ(ca->get("/api/v1/handover/pending").json().as_array().size(), 1u);
  // Even an identical repeat is refused, so a client that resends an answer must expect 409.
  const auto again = post(*ca, id, "answer", answer);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.errorCode(), "HANDOVER_OUT_OF_TURN");
  EXPECT_EQ(post(*cs, id, "answer", answer).status, 409);
  EXPECT_EQ(post(*ca, id, "approve", approve).status, 409); // not before the requester's value
  EXPECT_EQ(post(*cr, id, "reveal", reveal).status, 204);
  // A new value this time: the one already revealed cannot be swapped.
  EXPECT_EQ(post(*cr, id, "reveal", fields({{"requesterNonce", nonce()}})).status, 409);
  EXPECT_EQ(post(*cs, id, "approve", approve).status, 409); // only the device that answered
  EXPECT_EQ(post(*ca, id, "approve", approve).status, 204);

  // The three bodies lack the nonce, have a bad key and have a bad nonce.
  for (const json::object& body : {fields({{"approverPublicKey", approver.publicKey}}),
                                   fields({{"approverPublicKey", "short"}, {"approverNonce", nonce()}}),
                                   fields({{"approverPublicKey", approver.publicKey}, {"approverNonce", "x"}})}) {
    // A new request each time, so that it is the approver's turn and the 400 can only come from
    // the body.
    const std::string fresh =
        textOf(cr->send("POST", "/api/v1/handover", fields({{"commitment", nonce()}})).json().at("requestId"));
    EXPECT_EQ(post(*ca, fresh, "answer", body).status, 400);
  }
  // One byte short of the 32 a commitment must have.
  EXPECT_EQ(cr->send("POST", "/api/v1/handover", fields({{"commitment", base64Url(randomBytes(31))}})).status, 400);

  // An old requester sends no commitment: the request is listed (so the other device can say why it refuses),
  // but it cannot be answered.
  const std::string old = textOf(cr->send("POST", "/api/v1/handover", json::object()).json().at("requestId"));
  bool listed = false;
  // Kept in a variable because the loop below refers into it; a temporary could be gone before the
  // first pass.
  const json::value pending = cs->get("/api/v1/handover/pending").json();
  // Searched by id rather than counted: the three requests above were never answered and are still
  // pending too.
  for (const auto& p : pending.as_array()) {
    if (p.at("id").as_string() == old) {
      listed = true;
      EXPECT_TRUE(p.at("commitment").is_null());
    }
  }
  EXPECT_TRUE(listed);
  const auto refused = post(*cs, old, "answer", answer);
  EXPECT_EQ(refused.status, 409);
  // The status is the same as for a step out of turn, so the code is what tells a client that
  // waiting will not help.
  EXPECT_EQ(refused.errorCode(), "UPDATE_REQUIRED");
  EXPECT_EQ(post(*cs, old, "approve", approve).status, 409);
  // Denying needs no exchange first, which leaves a way to close such a request.
  EXPECT_EQ(post(*cs, old, "deny", json::object()).status, 204);
  EXPECT_EQ(cr->get("/api/v1/handover/" + old).json().at("status"), "denied");
}

// Starts a service of its own with a lifetime of 1 for handovers, which the 1.5 second sleep
// outlasts. Both devices sign in at that service's port.
TEST_P(DevicesTest, expiredHandoverRequestsReportExpiredAndCannotBeAnswered) {
  const auto shortLived = startService({"--handover-ttl", "1"});
  const auto approver = signIn(shortLived->port(), "alice", "Laptop");
  const auto requester = signIn(shortLived->port(), "alice", "New PC");
  HttpClient ca(shortLived->port(), approver.token);
  HttpClient cr(shortLived->port(), requester.token);
  const std::string id =
      textOf(cr.send("POST", "/api/v1/handover", {{"commitment", base64Url(randomBytes(32))}}).json().at("requestId"));
  // Seen as pending first, so the empty list after the sleep is due to expiry.
  EXPECT_EQ(ca.get("/api/v1/handover/pending").json().as_array().size(), 1u);
  std::this_thread::sleep_for(1500ms);
  // An expired request can still be read by its id; it only leaves the pending list and refuses an
  // answer with 409 instead of 404.
  EXPECT_EQ(cr.get("/api/v1/handover/" + id).json().at("status"), "expired");
  EXPECT_TRUE(ca.get("/api/v1/handover/pending").json().as_array().empty());
  EXPECT_EQ(ca.send("POST", "/api/v1/handover/" + id + "/answer",
                    {{"approverPublicKey", approver.publicKey}, {"approverNonce", base64Url(randomBytes(32))}})
                .status,
            409);
}

TEST_P(DevicesTest, acceptedPushesAreAnnouncedToTheAccountsOtherDevices) {
  const auto a = device("alice", "A");
  const auto b = device("alice", "B");
  const auto stranger = device("bob", "C");
  // All three connect before the push, so whoever gets no event was left out and not late.
  WsClient liveA(port(), a.token);
  WsClient liveB(port(), b.token);
  WsClient liveStranger(port(), stranger.token);
  auto ca = client(a);
  push(*ca, {change(newUuid(), 0, "one"), change(newUuid(), 0, "two")});
  const auto event = liveB.next(kEventWait);
  ASSERT_TRUE(event.has_value());
  // Two changes in one push give a single event with the revision of the last one.
  EXPECT_EQ(json::parse(*event), json::value({{"event", "sync"}, {"rev", 2}}));

  // A rejected-only push changes nothing and announces nothing; the next accepted one does.
  push(*ca, {change(newUuid(), 3, "stale")});
  push(*ca, {change(newUuid(), 0, "three")});
  // Revision 3 as the very next event proves two things about the stale push: it sent no event,
  // which would have come first, and it took no number, which would have made this 4. If no event
  // comes, "{}" fails the comparison without throwing.
  EXPECT_EQ(json::parse(liveB.next(kEventWait).value_or("{}")), json::value({{"event", "sync"}, {"rev", 3}}));
  // By now B has received both events, so a short wait is enough to notice a stray one.
  EXPECT_FALSE(liveA.next(300ms).has_value());        // not echoed to the device that pushed
  EXPECT_FALSE(liveStranger.next(300ms).has_value()); // nor to another account
}

// Covers the device, handover and event tests for each storage in turn, so a rule has to hold
// whatever the data is kept in.
INSTANTIATE_TEST_SUITE_P(Storage, DevicesTest, everyStorage(), storageName);

} // namespace
} // namespace velmo::service::testkit
