// What the service lets in: requests without a valid token are refused on their header, and every cap and quota
// answers 429 or 503 with Retry-After instead of taking more.
#include "service_fixture.h"

#include <chrono>
#include <thread>

namespace velmo::service::testkit {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

constexpr std::size_t kBlobBytes = 26'214'440; // the largest blob

std::string blobUploadHeader(const std::string& token, std::size_t length) {
  std::string header = "PUT /api/v1/blobs/" + newUuid() + " HTTP/1.1\r\nHost: x\r\n";
  if (!token.empty()) header += "Authorization: Bearer " + token + "\r\n";
  return header + "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

bool answers(const std::string& answer, const std::string& status) {
  return answer.rfind("HTTP/1.1 " + status, 0) == 0;
}

bool saysRetryAfter(const std::string& answer) {
  const auto end = answer.find("\r\n\r\n");
  const std::string head = answer.substr(0, end);
  return head.find("Retry-After: ") != std::string::npos;
}

using LimitsTest = ServiceTest;

TEST_P(LimitsTest, aBodyWithoutAValidTokenIsRefusedBeforeItIsRead) {
  for (const std::string& token : {std::string(), std::string("bm90LWEtdG9rZW4")}) {
    RawConnection upload(port());
    ASSERT_EQ(upload.send(blobUploadHeader(token, kBlobBytes)), blobUploadHeader(token, kBlobBytes).size());
    // The answer comes while the whole body is still unsent.
    const std::string answer = upload.receive(5s);
    EXPECT_TRUE(answers(answer, "401")) << answer.substr(0, 60);
    // And the service does not take the body: it stops reading and closes long before 25 MiB have gone.
    const std::size_t taken = upload.send(std::string(kBlobBytes, 'x'), 10s);
    EXPECT_LT(taken, kBlobBytes / 2) << "token '" << token << "'";
  }
}

TEST_P(LimitsTest, quotasOfAnAccountAnswer429AndLeaveTheOthersAlone) {
  service = startService({"--quota-items", "3", "--quota-blob-mib", "1", "--quota-handovers-per-hour", "2"});
  auto http = client(device("quota-user", "Desk"));
  auto other = client(device("other-user", "Desk"));
  const auto expectQuota = [](const Response& r, const char* what) {
    EXPECT_EQ(r.status, 429) << what << ": " << r.body;
    EXPECT_EQ(r.errorCode(), "QUOTA_EXCEEDED") << what;
    EXPECT_FALSE(r.header("retry-after").empty()) << what;
  };

  const std::string first = newUuid();
  push(*http, {change(first, 0, "1"), change(newUuid(), 0, "2"), change(newUuid(), 0, "3")});
  expectQuota(http->send("POST", "/api/v1/sync/push", {{"changes", json::array{change(newUuid(), 0, "4")}}}),
              "a fourth item");
  EXPECT_EQ(push(*http, {change(first, 1, "edited")}).at(0).at("ok"), true) << "changing what it holds goes on";
  EXPECT_EQ(push(*other, {change(newUuid(), 0, "x"), change(newUuid(), 0, "y")}).size(), 2u);

  const std::string blob(600 * 1024, 'b');
  EXPECT_EQ(http->request("PUT", "/api/v1/blobs/" + newUuid(), blob, "application/octet-stream").status, 204);
  expectQuota(http->request("PUT", "/api/v1/blobs/" + newUuid(), blob, "application/octet-stream"), "a second blob");
  EXPECT_EQ(other->request("PUT", "/api/v1/blobs/" + newUuid(), blob, "application/octet-stream").status, 204);

  const json::object handover = {{"commitment", base64Url(randomBytes(32))}};
  EXPECT_EQ(http->send("POST", "/api/v1/handover", handover).status, 200);
  EXPECT_EQ(http->send("POST", "/api/v1/handover", handover).status, 200);
  expectQuota(http->send("POST", "/api/v1/handover", handover), "a third handover within the hour");
}

INSTANTIATE_TEST_SUITE_P(Storage, LimitsTest, everyStorage(), storageName);

// Caps of the process, the same whatever the storage.
class CapsTest : public ::testing::Test {};

TEST_F(CapsTest, connectionsPastTheirCapsAreAnsweredAndTheNextOneGetsIn) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* status;
  };
  for (const Case& c : std::vector<Case>{{"per peer", {"--max-connections-per-peer", "2"}, "429"},
                                         {"per process", {"--max-connections", "2"}, "503"}}) {
    ServiceProcess service(c.args);
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 2; ++i)
      idle.push_back(std::make_unique<RawConnection>(service.port()));
    std::this_thread::sleep_for(100ms); // accepted and counted
    RawConnection third(service.port());
    const std::string answer = third.receive(5s);
    EXPECT_TRUE(answers(answer, c.status)) << c.name << ": " << answer.substr(0, 60);
    EXPECT_TRUE(saysRetryAfter(answer)) << c.name;
    idle.pop_back();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(HttpClient(service.port()).get("/api/v1/vault").status, 401) << c.name << ": served again";
  }
}

TEST_F(CapsTest, bodiesInFlightAndLiveChannelsPerAccountHaveTheirCaps) {
  ServiceProcess service({"--max-body-mib-in-flight", "26", "--max-channels-per-account", "2"});
  const auto desk = signIn(service.port(), "caps-user", "Desk");

  // One 25 MiB upload, still arriving, holds the whole budget: a second is refused before its body is read.
  RawConnection slow(service.port());
  slow.send(blobUploadHeader(desk.token, kBlobBytes) + std::string(1024, 'x'));
  std::this_thread::sleep_for(200ms);
  RawConnection second(service.port());
  second.send(blobUploadHeader(desk.token, kBlobBytes));
  const std::string refused = second.receive(5s);
  EXPECT_TRUE(answers(refused, "503")) << refused.substr(0, 60);
  EXPECT_TRUE(saysRetryAfter(refused));
  // Small requests need no room from the budget of bodies.
  HttpClient http(service.port(), desk.token);
  EXPECT_EQ(http.get("/api/v1/devices").status, 200);

  const WsClient one(service.port(), desk.token);
  const WsClient two(service.port(), desk.token);
  const WsClient three(service.port(), desk.token);
  EXPECT_EQ(one.handshakeStatus(), 101);
  EXPECT_EQ(two.handshakeStatus(), 101);
  EXPECT_EQ(three.handshakeStatus(), 429);
  const auto otherAccount = signIn(service.port(), "caps-other", "Desk");
  EXPECT_EQ(WsClient(service.port(), otherAccount.token).handshakeStatus(), 101);
}

TEST_F(CapsTest, aLiveChannelThatNeverReadsIsDroppedWhileTheOthersOfItsAccountKeepTheirEvents) {
  ServiceProcess service;
  const auto writer = signIn(service.port(), "slow-reader", "Writer");
  const auto listener = signIn(service.port(), "slow-reader", "Listener");
  const auto sleeper = signIn(service.port(), "slow-reader", "Sleeper");

  // A handshake by hand on a connection with a small receive buffer, and then not one byte read: the events for it
  // pile up on the service's side.
  RawConnection stalled(service.port(), 4096);
  stalled.send("GET /api/v1/ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nAuthorization: Bearer " +
               sleeper.token + "\r\n\r\n");
  WsClient reading(service.port(), listener.token);
  ASSERT_EQ(reading.handshakeStatus(), 101);
  std::this_thread::sleep_for(200ms); // both channels registered before the first event

  // Each accepted push is one event of some 30 bytes to each other device: far more than a few kernel buffers and
  // the outbox together hold.
  HttpClient http(service.port(), writer.token);
  constexpr int kPushes = 3000;
  for (int i = 0; i < kPushes; ++i) {
    const auto r = http.send(
        "POST", "/api/v1/sync/push",
        {{"changes",
          json::array{json::object{
              {"id", newUuid()}, {"kind", "note"}, {"baseRev", 0}, {"ciphertext", base64("x")}, {"deleted", false}}}}});
    ASSERT_EQ(r.status, 200) << r.body;
  }

  // The channel that reads got every event up to the last one.
  std::string last;
  while (const auto frame = reading.next(2s)) {
    last = *frame;
    if (last.find("\"rev\":" + std::to_string(kPushes)) != std::string::npos) break;
  }
  EXPECT_NE(last.find("\"rev\":" + std::to_string(kPushes)), std::string::npos) << last;
  // The one that never read was closed: what it still holds arrives, then the end, long before the time-out.
  const auto start = std::chrono::steady_clock::now();
  const std::string held = stalled.receive(20s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s) << "still open after " << held.size() << " bytes";
  EXPECT_EQ(held.rfind("HTTP/1.1 101", 0), 0u) << held.substr(0, 40);
  EXPECT_LT(held.size(), std::size_t(kPushes) * 30) << "it was sent every event instead of being dropped";
  // The service goes on for the rest of the account.
  EXPECT_EQ(http.get("/api/v1/devices").status, 200);
}

} // namespace
} // namespace velmo::service::testkit
