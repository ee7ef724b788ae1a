// Two service processes on one PostgreSQL database, as behind a load balancer: live events, pulls, handovers,
// device removal and revision numbering across them.
#include "pg_connection.h"
#include "postgres_cluster.h"
#include "service_client.h"
#include "service_process.h"

#include <algorithm>
#include <barrier>
#include <boost/json.hpp>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <numeric>
#include <set>
#include <thread>

namespace velmo::service::testkit {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

// Runs two service processes on one database and checks that what a client does through one is
// seen through the other. Devices sign in with onA or onB, which send "alice" to the same account
// on both sides, then open HTTP and live channels on the matching port. A test acts through one
// port and waits on the other, for at most kEventWait where an event is expected. Expected
// revisions are exact numbers counted from 1, so they hold only while a test starts on an empty
// database.
constexpr auto kEventWait = 5s;

// The "ciphertext" is plain base64 of the text, so a test can compare a pulled item with
// base64(...) of what it pushed. A baseRev of 0 belongs to an item that does not exist yet;
// callers that edit an item overwrite the field.
json::object newItem(const std::string& id, const std::string& plaintext) {
  return {{"id", id}, {"kind", "note"}, {"baseRev", 0}, {"ciphertext", base64(plaintext)}, {"deleted", false}};
}

// A status other than 200 is reported with the body but does not stop here: the fatal ASSERT
// macros cannot be used in a function that returns a value.
json::array pushed(HttpClient& c, const json::array& changes) {
  const auto r = c.send("POST", "/api/v1/sync/push", {{"changes", changes}});
  EXPECT_EQ(r.status, 200) << r.body;
  return r.json().at("results").as_array();
}

// Whether one result of a push says "ok": true (false too for anything that is no result at all).
bool isAccepted(const json::value& result) {
  // if_object and if_contains give null instead of throwing, so a null value, as the racing test
  // stores for a failed request, passes through and reads as not accepted.
  const auto* object = result.if_object();
  const auto* ok = object ? object->if_contains("ok") : nullptr;
  return ok && ok->is_bool() && ok->get_bool();
}

// Members are built in the order they are declared: B's arguments need the database and A's
// address, so both must come before it. Destruction runs backwards, which ends both processes
// before the database object goes.
class TwoInstances : public ::testing::Test {
protected:
  // Instance B trusts A's development identity provider, as both would trust one real provider.
  SignedInDevice onA(const std::string& user, const std::string& name) {
    // The first port is the identity provider's, the second the service's; here A plays both
    // parts.
    return signIn(a.port(), a.port(), user, name);
  }
  SignedInDevice onB(const std::string& user, const std::string& name) {
    // The id token still comes from A's provider and only the exchange goes to B, so the same user
    // name leads to one account through either instance.
    return signIn(a.port(), b.port(), user, name);
  }

  PostgresDatabase database;
  ServiceProcess a{{"--postgres", database.conninfo()}};
  ServiceProcess b{{"--postgres", database.conninfo(), "--issuer", a.baseUrl() + "/oidc"}};
};

TEST_F(TwoInstances, aPushThroughOneInstanceReachesDevicesOnTheOther) {
  const auto one = onA("alice", "One");
  const auto two = onB("alice", "Two");
  const auto stranger = onB("bob", "Other");
  // The channels are opened before the push, since what is checked is the event sent while a
  // device is listening.
  WsClient liveOne(a.port(), one.token);
  WsClient liveTwo(b.port(), two.token);
  WsClient liveStranger(b.port(), stranger.token);
  HttpClient httpOne(a.port(), one.token);
  HttpClient httpTwo(b.port(), two.token);

  const std::string id = newUuid();
  // The first change in an empty account takes revision 1. The check is fatal because the event,
  // the pull and the later edit all build on that number.
  ASSERT_EQ(pushed(httpOne, {newItem(id, "from A")}).at(0).at("rev"), 1);
  const auto event = liveTwo.next(kEventWait);
  ASSERT_TRUE(event.has_value());
  EXPECT_EQ(json::parse(*event), json::value({{"event", "sync"}, {"rev", 1}}));
  // The event carries a revision but no item, so the content has to be pulled. Starting from 0
  // asks for the whole account.
  const auto page = httpTwo.get("/api/v1/sync?since=0").json();
  ASSERT_EQ(page.at("items").as_array().size(), 1u);
  EXPECT_EQ(page.at("items").at(0).at("id").as_string(), id);
  EXPECT_EQ(page.at("items").at(0).at("ciphertext").as_string(), base64("from A"));
  EXPECT_EQ(page.at("rev"), 1);

  // And back the other way; the pushing device and the other account hear nothing.
  auto edit = newItem(id, "from B");
  // The edit names revision 1 as the one it replaces, which is what the first push returned; being
  // accepted, it moves the account to revision 2.
  edit["baseRev"] = 1;
  ASSERT_EQ(pushed(httpTwo, {edit}).at(0).at("rev"), 2);
  // A wait that times out yields "{}", which fails the comparison with a readable message instead
  // of reading an empty optional.
  EXPECT_EQ(json::parse(liveOne.next(kEventWait).value_or("{}")), json::value({{"event", "sync"}, {"rev", 2}}));
  // A passing check uses up its whole wait, hence the short time. The event for revision 1 was
  // already taken above, so anything heard here would come from this device's own push.
  EXPECT_FALSE(liveTwo.next(300ms).has_value());
  // Nothing was read from this channel before, so silence here covers both pushes.
  EXPECT_FALSE(liveStranger.next(300ms).has_value());
}

// The two sides take turns: request, answer, reveal, approve. After each step the other side's
// event is taken from its channel; all of them have the same body, so one left unread would be
// mistaken for the event of a later step.
TEST_F(TwoInstances, handoverRequestsAndDeviceRemovalAreSeenByEveryInstance) {
  const auto approver = onA("alice", "Laptop");
  const auto requester = onB("alice", "New PC");
  WsClient approverLive(a.port(), approver.token);
  WsClient requesterLive(b.port(), requester.token);
  HttpClient httpApprover(a.port(), approver.token);
  HttpClient httpRequester(b.port(), requester.token);

  // The id returned through B names the request in all later paths, including those sent through
  // A. Random bytes serve as commitment and nonces, as the test follows the messages and not the
  // cryptography.
  const std::string id =
      textOf(httpRequester.send("POST", "/api/v1/handover", {{"commitment", base64Url(randomBytes(32))}})
                 .json()
                 .at("requestId"));
  EXPECT_EQ(json::parse(approverLive.next(kEventWait).value_or("{}")), json::value({{"event", "handover"}}));
  // The request was made through B and is listed through A, so it must have come from the shared
  // database.
  const auto pending = httpApprover.get("/api/v1/handover/pending").json().as_array();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending.at(0).at("id").as_string(), id);
  EXPECT_EQ(httpApprover
                .send("POST", "/api/v1/handover/" + id + "/answer",
                      {{"approverPublicKey", approver.publicKey}, {"approverNonce", base64Url(randomBytes(32))}})
                .status,
            204);
  EXPECT_EQ(json::parse(requesterLive.next(kEventWait).value_or("{}")), json::value({{"event", "handover"}}));
  EXPECT_EQ(
      httpRequester.send("POST", "/api/v1/handover/" + id + "/reveal", {{"requesterNonce", base64Url(randomBytes(32))}})
          .status,
      204);
  EXPECT_EQ(json::parse(approverLive.next(kEventWait).value_or("{}")), json::value({{"event", "handover"}}));
  // Kept in a variable because the requester must read exactly this text back through B.
  const std::string wrapped = base64(randomBytes(72));
  EXPECT_EQ(httpApprover.send("POST", "/api/v1/handover/" + id + "/approve", {{"wrappedKey", wrapped}}).status, 204);
  EXPECT_EQ(json::parse(requesterLive.next(kEventWait).value_or("{}")), json::value({{"event", "handover"}}));
  // The event says just that something changed; status and wrapped key are read with a separate
  // request.
  const auto state = httpRequester.get("/api/v1/handover/" + id).json();
  EXPECT_EQ(state.at("status"), "approved");
  EXPECT_EQ(state.at("wrappedKey").as_string(), wrapped);

  // Removing the device through A closes its live channel on B at once and revokes its token there.
  EXPECT_EQ(httpApprover.request("DELETE", "/api/v1/devices/" + requester.deviceId).status, 204);
  // next() gives nothing both on a timeout and on a closed channel, so the following check is
  // needed to tell the two apart.
  EXPECT_FALSE(requesterLive.next(kEventWait).has_value());
  EXPECT_TRUE(requesterLive.closedByServer());
  EXPECT_EQ(httpRequester.get("/api/v1/vault").status, 401);
}

// Four devices push 250 items each in batches of 10, which makes 25 pushes per device and 2 * 2 *
// 250 = 1000 revisions shared by one account.
TEST_F(TwoInstances, concurrentPushesThroughBothInstancesGetEveryRevisionExactlyOnce) {
  constexpr int kDevicesPerInstance = 2;
  constexpr int kItemsPerDevice = 250;
  constexpr int kBatch = 10;
  // Belongs to one thread while it runs: the thread writes ids, revs and failure, and the test
  // reads them after the join, so no lock is needed.
  struct Pusher {
    unsigned short port;
    SignedInDevice device;
    std::vector<std::string> ids;
    std::vector<std::int64_t> revs;
    std::string failure;
  };
  // Filled completely before the first thread starts. The threads keep references to the elements,
  // and a later push_back could move them.
  std::vector<Pusher> pushers;
  for (int i = 0; i < kDevicesPerInstance; ++i) {
    pushers.push_back({a.port(), onA("alice", "A" + std::to_string(i)), {}, {}, {}});
    pushers.push_back({b.port(), onB("alice", "B" + std::to_string(i)), {}, {}, {}});
  }
  std::vector<std::thread> threads;
  for (auto& p : pushers) {
    threads.emplace_back([&p] {
      HttpClient http(p.port, p.device.token);
      for (int start = 0; start < kItemsPerDevice; start += kBatch) {
        json::array changes;
        for (int i = 0; i < kBatch; ++i) {
          p.ids.push_back(newUuid());
          // The id doubles as the plaintext, so the items differ in content too.
          changes.push_back(newItem(p.ids.back(), p.ids.back()));
        }
        const auto r = http.send("POST", "/api/v1/sync/push", {{"changes", changes}});
        // The failure is stored for the test's own thread to assert on; this device then stops
        // pushing.
        if (r.status != 200) {
          p.failure = r.body;
          return;
        }
        // Copied into a local value, so the loop does not depend on how long the parsed body
        // lives.
        const json::value results = r.json().at("results");
        // A refused change is entered as -1, which lies outside 1 to 1000 and so spoils the
        // comparison below instead of going missing.
        for (const auto& result : results.as_array())
          p.revs.push_back(isAccepted(result) ? result.at("rev").as_int64() : -1);
      }
    });
  }
  for (auto& t : threads)
    t.join();

  constexpr int kTotal = 2 * kDevicesPerInstance * kItemsPerDevice;
  std::vector<std::int64_t> revs;
  std::set<std::string> ids;
  for (const auto& p : pushers) {
    // A fatal check returns from the test at once; that is possible here because all threads are
    // joined, while destroying a running std::thread would end the process.
    ASSERT_EQ(p.failure, "");
    revs.insert(revs.end(), p.revs.begin(), p.revs.end());
    ids.insert(p.ids.begin(), p.ids.end());
  }
  // The devices' revisions interleave, so they are sorted first. Equality with 1, 2, 3 … then
  // rules out both faults: a repeated 7 would push out some other number.
  std::sort(revs.begin(), revs.end());
  std::vector<std::int64_t> expected(kTotal);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(revs, expected); // every change accepted, revisions 1…1000 with no gap and no repeat

  // A full pull through either instance returns each item once, in strictly increasing revision order.
  for (const unsigned short port : {a.port(), b.port()}) {
    HttpClient http(port, pushers.front().device.token);
    // The cursor: each page's "rev" becomes the next request's "since", and the loop runs until a
    // page says there is no more.
    std::int64_t since = 0;
    std::vector<std::int64_t> pulledRevs;
    std::set<std::string> pulledIds;
    for (bool more = true; more;) {
      const auto page = http.get("/api/v1/sync?since=" + std::to_string(since)).json();
      for (const auto& item : page.at("items").as_array()) {
        pulledRevs.push_back(item.at("rev").as_int64());
        pulledIds.insert(textOf(item.at("id")));
      }
      since = page.at("rev").as_int64();
      more = page.at("more").as_bool();
    }
    // Not sorted, unlike the pushed revisions, so this checks the order of delivery as well. It
    // would also reveal an item delivered twice, which the set of ids hides.
    EXPECT_EQ(pulledRevs, expected) << "through port " << port;
    EXPECT_EQ(pulledIds, ids) << "through port " << port;
  }
}

// In each of 20 rounds both instances get an edit based on the same revision, and one of the two
// must be refused.
TEST_F(TwoInstances, racingEditsOfOneItemThroughBothInstancesAcceptExactlyOne) {
  SignedInDevice devices[] = {onA("alice", "A"), onB("alice", "B")};
  const unsigned short ports[] = {a.port(), b.port()};
  const std::string id = newUuid();
  HttpClient first(a.port(), devices[0].token);
  std::int64_t rev = pushed(first, {newItem(id, "start")}).at(0).at("rev").as_int64();

  for (int round = 0; round < 20; ++round) {
    json::value results[2];
    std::barrier start(2);
    std::vector<std::thread> editors;
    for (int side = 0; side < 2; ++side) {
      // The side is captured by value because the loop variable changes while the threads run. The
      // rest is captured by reference and outlives them, as they are joined within the round; rev
      // is changed only after that.
      editors.emplace_back([&, side] {
        HttpClient http(ports[side], devices[side].token);
        auto edit = newItem(id, "round " + std::to_string(round) + " side " + std::to_string(side));
        edit["baseRev"] = rev;
        const std::string body = json::serialize(json::object{{"changes", json::array{edit}}});
        // The body is ready before the barrier, so little but the sending remains once both
        // threads are released, and the two requests overlap as closely as possible.
        start.arrive_and_wait();
        const auto r = http.request("POST", "/api/v1/sync/push", body);
        // Each thread writes its own slot. A status other than 200 leaves null, which counts as
        // not accepted.
        results[side] = r.status == 200 ? r.json().at("results").at(0) : json::value();
      });
    }
    for (auto& t : editors)
      t.join();
    const bool aWon = isAccepted(results[0]);
    const bool bWon = isAccepted(results[1]);
    // Fails when both were accepted and when neither was. It is fatal because picking a winner and
    // a loser below makes sense only with one of each.
    ASSERT_NE(aWon, bWon) << "round " << round << ": " << results[0] << ' ' << results[1];
    const json::value& winner = results[aWon ? 0 : 1];
    const json::value& loser = results[aWon ? 1 : 0];
    // The refused edit uses up no revision: from revision 1 the winner gets 2, the loser is shown
    // 2, and the next round starts from 2.
    EXPECT_EQ(winner.at("rev"), rev + 1);
    EXPECT_EQ(loser.at("current").at("rev"), winner.at("rev")); // the loser learns the winner's copy
    rev = winner.at("rev").as_int64();
  }
}

TEST_F(TwoInstances, eventsFlowAgainAfterTheDatabaseConnectionsWereCut) {
  const auto one = onA("alice", "One");
  const auto two = onB("alice", "Two");
  // This channel runs between the client and B, so it is not among the database sessions cut below
  // and can show when B's events return.
  WsClient liveTwo(b.port(), two.token);
  HttpClient httpOne(a.port(), one.token);
  PgConnection admin(database.conninfo());
  // Ends all sessions on this database except the one running the query, which has to survive to
  // return the count. Other databases of the same server are left alone.
  const auto cut = admin.run("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                             "WHERE datname = current_database() AND pid <> pg_backend_pid()");
  ASSERT_GE(cut.i64(0, 0), 4); // each instance's request and event connections

  // A request that meets the broken connection may fail; the instance reconnects for the next one. Events sent
  // before B listens again are lost to B's devices (they catch up at their next sync), later ones arrive.
  std::optional<std::string> event;
  int accepted = 0;
  // At most 40 rounds of 250ms, so about ten seconds of waiting plus the requests; the first event
  // heard ends the loop.
  for (int attempt = 0; attempt < 40 && !event; ++attempt) {
    // Each attempt pushes a new id, so it cannot conflict with an earlier attempt whatever became
    // of that one.
    const auto r = httpOne.send("POST", "/api/v1/sync/push", {{"changes", json::array{newItem(newUuid(), "x")}}});
    if (r.status == 200) ++accepted;
    event = liveTwo.next(250ms);
  }
  ASSERT_TRUE(event.has_value());
  const json::value heard = json::parse(*event);
  EXPECT_EQ(heard.at("event"), "sync");
  EXPECT_GE(heard.at("rev").as_int64(),
            1); // the event of one of the accepted pushes (a slow one may arrive a round late)
  // An accepted push holds one item and takes one revision, so after three accepted pushes no
  // event can carry more than 3.
  EXPECT_LE(heard.at("rev").as_int64(), accepted);
  const auto page = HttpClient(b.port(), two.token).get("/api/v1/sync?since=0");
  ASSERT_EQ(page.status, 200) << page.body;
  // The count must match exactly: a push that was answered with an error may not have left an item
  // behind. Reading through B also shows that its request connection works again.
  EXPECT_EQ(page.json().at("rev"), accepted);
}

} // namespace
} // namespace velmo::service::testkit
