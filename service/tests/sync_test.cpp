// Vault record, item sync (acceptance rule, conflicts, paging, tombstones) and blobs.
#include "api_service.h"
#include "service_fixture.h"

namespace velmo::service::testkit {
namespace {

namespace json = boost::json;

// Salt and wrapped key are random on each call, so two bodies can be told apart by their salt. A
// baseVersion of 0 means that no vault is stored yet; otherwise it is the version being replaced.
json::object vaultBody(std::int64_t baseVersion, const std::string& salt = base64(randomBytes(16))) {
  return {{"salt", salt},
          {"kdf", {{"alg", "argon2id"}, {"memoryKiB", 65536}, {"iterations", 3}, {"parallelism", 1}}},
          {"wrappedKey", base64(randomBytes(72))},
          {"baseVersion", baseVersion}};
}

using SyncTest = ServiceTest;

TEST_P(SyncTest, vaultIsCreatedOnceAndChangedOnlyFromTheStoredVersion) {
  // Two devices of one account, so both work on the same vault.
  auto a = client(device("alice", "A"));
  auto b = client(device("alice", "B"));
  const auto missing = a->get("/api/v1/vault");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.errorCode(), "VAULT_NOT_FOUND");

  const json::object first = vaultBody(0);
  const auto created = a->send("PUT", "/api/v1/vault", first);
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.json().at("version"), 1);

  const auto read = b->get("/api/v1/vault").json();
  EXPECT_EQ(read.at("salt"), first.at("salt"));
  EXPECT_EQ(read.at("wrappedKey"), first.at("wrappedKey"));
  EXPECT_EQ(read.at("version"), 1);
  EXPECT_EQ(read.at("kdf").at("memoryKiB"), 65536);
  EXPECT_EQ(read.at("kdf").at("iterations"), 3);
  EXPECT_EQ(read.at("kdf").at("parallelism"), 1);

  // The stored version is 1 by now, so a base of 0 conflicts even though this device never wrote a
  // vault before.
  const auto secondCreate = b->send("PUT", "/api/v1/vault", vaultBody(0));
  EXPECT_EQ(secondCreate.status, 409);
  EXPECT_EQ(secondCreate.errorCode(), "VERSION_CONFLICT");
  const json::object changed = vaultBody(1);
  EXPECT_EQ(b->send("PUT", "/api/v1/vault", changed).json().at("version"), 2);
  EXPECT_EQ(a->send("PUT", "/api/v1/vault", vaultBody(1)).status, 409); // A's copy is stale now
  // The refused write left nothing behind: the salt is still the one B stored as version 2.
  EXPECT_EQ(a->get("/api/v1/vault").json().at("salt"), changed.at("salt"));
}

TEST_P(SyncTest, pushAcceptsOnlyFromTheStoredRevisionAndPullPagesInOrder) {
  auto a = client(device("alice", "A"));
  auto b = client(device("alice", "B"));
  std::vector<std::string> ids;
  json::array changes;
  for (int i = 0; i < 7; ++i) {
    ids.push_back(newUuid());
    changes.push_back(change(ids.back(), 0, "item " + std::to_string(i), i % 2 ? "task" : "note"));
  }
  const auto results = push(*a, changes);
  ASSERT_EQ(results.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(results.at(i).at("ok"), true);
    EXPECT_EQ(results.at(i).at("id").as_string(), ids[i]);
    // Results come back in request order, and each accepted change takes the next revision, so
    // items 0 to 6 get revisions 1 to 7.
    EXPECT_EQ(results.at(i).at("rev"), i + 1);
  }

  // Pages of three, in revision order; each page's "rev" lets the next one start right after it.
  std::vector<std::string> pulled;
  std::int64_t since = 0;
  std::vector<bool> mores;
  // The bound turns a service that never clears "more" into a failed test instead of an endless
  // loop.
  for (int guard = 0; guard < 10; ++guard) {
    const auto page = b->get("/api/v1/sync?since=" + std::to_string(since)).json();
    // Starting from since makes one comparison check two rules: nothing at or before the requested
    // revision is sent, and revisions rise strictly within the page.
    std::int64_t last = since;
    for (const auto& item : page.at("items").as_array()) {
      EXPECT_GT(item.at("rev").as_int64(), last);
      last = item.at("rev").as_int64();
      pulled.push_back(textOf(item.at("id")));
      EXPECT_EQ(item.at("deleted"), false);
      EXPECT_TRUE(item.at("ciphertext").is_string());
    }
    since = std::max(since, page.at("rev").as_int64());
    mores.push_back(page.at("more").as_bool());
    if (!page.at("more").as_bool()) break;
  }
  EXPECT_EQ(pulled, ids);
  // Seven items in pages of three come as 3, 3 and 1, ending at revisions 3, 6 and 7. Only the
  // last page says there is no more.
  EXPECT_EQ(mores, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(since, 7);
  EXPECT_TRUE(b->get("/api/v1/sync?since=7").json().at("items").as_array().empty());

  // B edits item 0 from a stale base: rejected with the stored copy; from the right base: accepted.
  auto r = push(*b, {change(ids[0], 0, "stale")}).at(0);
  EXPECT_NE(r.at("ok"), true);
  EXPECT_EQ(r.at("current").at("rev"), 1);
  EXPECT_EQ(r.at("current").at("ciphertext").as_string(), base64("item 0"));
  EXPECT_EQ(r.at("current").at("kind"), "note");
  r = push(*b, {change(ids[0], 1, "edited by B")}).at(0);
  EXPECT_EQ(r.at("ok"), true);
  // The seven items used revisions 1 to 7 and the refused push used none, so this edit gets 8. The
  // counter is shared by the account's items, not kept per item.
  EXPECT_EQ(r.at("rev"), 8);
  r = push(*a, {change(ids[0], 1, "edited by A")}).at(0);
  EXPECT_NE(r.at("ok"), true);
  EXPECT_EQ(r.at("current").at("rev"), 8);
  EXPECT_EQ(r.at("current").at("ciphertext").as_string(), base64("edited by B"));

  // A revision the service never gave: answered with an empty copy at revision 0, so base 0 then works.
  const std::string ghost = newUuid();
  r = push(*a, {change(ghost, 5, "ghost")}).at(0);
  EXPECT_NE(r.at("ok"), true);
  EXPECT_EQ(r.at("current").at("rev"), 0);
  EXPECT_TRUE(r.at("current").at("ciphertext").is_null());
  EXPECT_EQ(push(*a, {change(ghost, 0, "ghost")}).at(0).at("ok"), true);
}

TEST_P(SyncTest, deletionsTravelAsTombstones) {
  auto a = client(device("alice", "A"));
  const std::string id = newUuid();
  ASSERT_EQ(push(*a, {change(id, 0, "to delete", "folder")}).at(0).at("rev"), 1);
  const auto r = push(*a, {tombstone(id, 1, "folder")}).at(0);
  ASSERT_EQ(r.at("ok"), true);
  // The item was created at revision 1 and deleted at 2, so a pull after 1 must return the
  // deletion. A device that already holds the item learns only from this entry that it is gone.
  const auto page = a->get("/api/v1/sync?since=1").json();
  ASSERT_EQ(page.at("items").as_array().size(), 1u);
  const auto& item = page.at("items").at(0);
  EXPECT_EQ(item.at("id").as_string(), id);
  EXPECT_EQ(item.at("kind"), "folder");
  EXPECT_EQ(item.at("deleted"), true);
  EXPECT_TRUE(item.at("ciphertext").is_null());
  EXPECT_EQ(item.at("rev"), 2);
  // A stale edit of the deleted item gets the tombstone as the current copy.
  const auto stale = push(*a, {change(id, 1, "revived", "folder")}).at(0);
  EXPECT_EQ(stale.at("current").at("deleted"), true);
}

TEST_P(SyncTest, blobsRoundTripStayImmutableAndAreLimited) {
  auto a = client(device("alice", "A"));
  const std::string id = newUuid();
  const std::string bytes = randomBytes(100'000);
  EXPECT_EQ(a->request("PUT", "/api/v1/blobs/" + id, bytes, "application/octet-stream").status, 204);
  auto got = a->get("/api/v1/blobs/" + id);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.body, bytes);
  EXPECT_EQ(got.header("content-type"), "application/octet-stream");

  // A repeated upload (say after a lost answer) succeeds and keeps the first copy.
  EXPECT_LT(a->request("PUT", "/api/v1/blobs/" + id, randomBytes(50), "application/octet-stream").status, 300);
  // The second upload had 50 other bytes; getting the first 100,000 back shows that success did
  // not mean replacement.
  EXPECT_EQ(a->get("/api/v1/blobs/" + id).body, bytes);
  EXPECT_EQ(a->get("/api/v1/blobs/" + newUuid()).errorCode(), "NOT_FOUND");

  struct Case {
    std::size_t size;
    int status;
  };
  // The largest accepted blob is 25 MiB plus 40 bytes, 26,214,440 in all. One byte more is too
  // large, and an empty body is a bad request.
  for (const Case c : {Case{26'214'440, 204}, Case{26'214'441, 413}, Case{0, 400}}) {
    const std::string blobId = newUuid();
    const auto r = a->request("PUT", "/api/v1/blobs/" + blobId, std::string(c.size, 'x'), "application/octet-stream");
    EXPECT_EQ(r.status, c.status) << c.size;
    if (c.status == 204) {
      EXPECT_EQ(a->get("/api/v1/blobs/" + blobId).body.size(), c.size);
    } else {
      // A refused upload must not leave a partial or empty blob under its id.
      EXPECT_EQ(a->get("/api/v1/blobs/" + blobId).status, 404);
    }
    if (c.status == 413) {
      EXPECT_EQ(r.errorCode(), "TOO_LARGE");
    }
  }
}

TEST_P(SyncTest, pullPagesStayWithinTheirByteBudgetHoweverManyItemsTheyMayHold) {
  // A service of its own, because the page size has to be far above the 12 items pushed here. The
  // item count then never ends a page, and only the byte budget can.
  const auto big = startService({"--page-size", "500"});
  auto a = std::make_unique<HttpClient>(big->port(), signIn(big->port(), "alice", "A").token);
  std::vector<std::string> ids;
  for (int push = 0; push < 6; ++push) {
    json::array changes;
    for (int i = 0; i < 2; ++i) {
      ids.push_back(newUuid());
      // Base64 turns each 1 MiB of random bytes into about 1.4 million characters, so the 12 items
      // come to nearly 17 million.
      changes.push_back(change(ids.back(), 0, randomBytes(1024 * 1024)));
    }
    // The loop counter is also called push and hides the fixture's method, hence the explicit
    // this.
    for (const auto& result : this->push(*a, changes))
      ASSERT_TRUE(result.at("ok").as_bool()) << result;
  }

  std::vector<std::string> pulled;
  std::int64_t since = 0;
  int pages = 0;
  for (bool more = true; more; ++pages) {
    const auto r = a->get("/api/v1/sync?since=" + std::to_string(since));
    ASSERT_EQ(r.status, 200);
    // The bound lets a page run over its budget by up to one JSON body.
    EXPECT_LE(r.body.size(), kPageBudgetBytes + kMaxJsonBodyBytes) << "page " << pages;
    const json::value page = r.json();
    for (const auto& item : page.at("items").as_array())
      pulled.push_back(textOf(item.at("id")));
    since = page.at("rev").as_int64();
    more = page.at("more").as_bool();
    // Ends the loop if "more" never turns false; 12 items cannot need 20 pages when each page
    // makes progress.
    ASSERT_LT(pages, 20);
  }
  // With a single page the budget would never have come into play and the size check above would
  // prove little.
  EXPECT_GT(pages, 1);
  EXPECT_EQ(pulled, ids) << "every item, once, in order";
}

// Runs every test of this suite once for each storage that everyStorage() yields.
INSTANTIATE_TEST_SUITE_P(Storage, SyncTest, everyStorage(), storageName);

} // namespace
} // namespace velmo::service::testkit
