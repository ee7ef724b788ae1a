// Vault record, item sync (acceptance rule, conflicts, paging, tombstones) and blobs.
#include "api_service.h"
#include "service_fixture.h"

namespace velmo::service::testkit {
namespace {

using nlohmann::json;

json vaultBody(std::int64_t baseVersion, const std::string& salt = base64(randomBytes(16))) {
  return {{"salt", salt},
          {"kdf", {{"alg", "argon2id"}, {"memoryKiB", 65536}, {"iterations", 3}, {"parallelism", 1}}},
          {"wrappedKey", base64(randomBytes(72))},
          {"baseVersion", baseVersion}};
}

using SyncTest = ServiceTest;

TEST_P(SyncTest, vaultIsCreatedOnceAndChangedOnlyFromTheStoredVersion) {
  auto a = client(device("alice", "A"));
  auto b = client(device("alice", "B"));
  const auto missing = a->get("/api/v1/vault");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.errorCode(), "VAULT_NOT_FOUND");

  const json first = vaultBody(0);
  const auto created = a->send("PUT", "/api/v1/vault", first);
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.json()["version"], 1);

  const auto read = b->get("/api/v1/vault").json();
  EXPECT_EQ(read["salt"], first["salt"]);
  EXPECT_EQ(read["wrappedKey"], first["wrappedKey"]);
  EXPECT_EQ(read["version"], 1);
  EXPECT_EQ(read["kdf"]["memoryKiB"], 65536);
  EXPECT_EQ(read["kdf"]["iterations"], 3);
  EXPECT_EQ(read["kdf"]["parallelism"], 1);

  const auto secondCreate = b->send("PUT", "/api/v1/vault", vaultBody(0));
  EXPECT_EQ(secondCreate.status, 409);
  EXPECT_EQ(secondCreate.errorCode(), "VERSION_CONFLICT");
  const json changed = vaultBody(1);
  EXPECT_EQ(b->send("PUT", "/api/v1/vault", changed).json()["version"], 2);
  EXPECT_EQ(a->send("PUT", "/api/v1/vault", vaultBody(1)).status, 409); // A's copy is stale now
  EXPECT_EQ(a->get("/api/v1/vault").json()["salt"], changed["salt"]);
}

TEST_P(SyncTest, pushAcceptsOnlyFromTheStoredRevisionAndPullPagesInOrder) {
  auto a = client(device("alice", "A"));
  auto b = client(device("alice", "B"));
  std::vector<std::string> ids;
  json changes = json::array();
  for (int i = 0; i < 7; ++i) {
    ids.push_back(newUuid());
    changes.push_back(change(ids.back(), 0, "item " + std::to_string(i), i % 2 ? "task" : "note"));
  }
  const auto results = push(*a, changes);
  ASSERT_EQ(results.size(), 7u);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(results[i]["ok"], true);
    EXPECT_EQ(results[i]["id"], ids[i]);
    EXPECT_EQ(results[i]["rev"], i + 1);
  }

  // Pages of three, in revision order; each page's "rev" lets the next one start right after it.
  std::vector<std::string> pulled;
  std::int64_t since = 0;
  std::vector<bool> mores;
  for (int guard = 0; guard < 10; ++guard) {
    const auto page = b->get("/api/v1/sync?since=" + std::to_string(since)).json();
    std::int64_t last = since;
    for (const auto& item : page["items"]) {
      EXPECT_GT(item["rev"].get<std::int64_t>(), last);
      last = item["rev"];
      pulled.push_back(item["id"]);
      EXPECT_EQ(item["deleted"], false);
      EXPECT_TRUE(item["ciphertext"].is_string());
    }
    since = std::max(since, page["rev"].get<std::int64_t>());
    mores.push_back(page["more"]);
    if (!page["more"]) break;
  }
  EXPECT_EQ(pulled, ids);
  EXPECT_EQ(mores, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(since, 7);
  EXPECT_TRUE(b->get("/api/v1/sync?since=7").json()["items"].empty());

  // B edits item 0 from a stale base: rejected with the stored copy; from the right base: accepted.
  auto r = push(*b, json::array({change(ids[0], 0, "stale")}))[0];
  EXPECT_NE(r["ok"], true);
  EXPECT_EQ(r["current"]["rev"], 1);
  EXPECT_EQ(r["current"]["ciphertext"], base64("item 0"));
  EXPECT_EQ(r["current"]["kind"], "note");
  r = push(*b, json::array({change(ids[0], 1, "edited by B")}))[0];
  EXPECT_EQ(r["ok"], true);
  EXPECT_EQ(r["rev"], 8);
  r = push(*a, json::array({change(ids[0], 1, "edited by A")}))[0];
  EXPECT_NE(r["ok"], true);
  EXPECT_EQ(r["current"]["rev"], 8);
  EXPECT_EQ(r["current"]["ciphertext"], base64("edited by B"));

  // A revision the service never gave: answered with an empty copy at revision 0, so base 0 then works.
  const std::string ghost = newUuid();
  r = push(*a, json::array({change(ghost, 5, "ghost")}))[0];
  EXPECT_NE(r["ok"], true);
  EXPECT_EQ(r["current"]["rev"], 0);
  EXPECT_TRUE(r["current"]["ciphertext"].is_null());
  EXPECT_EQ(push(*a, json::array({change(ghost, 0, "ghost")}))[0]["ok"], true);
}

TEST_P(SyncTest, deletionsTravelAsTombstones) {
  auto a = client(device("alice", "A"));
  const std::string id = newUuid();
  ASSERT_EQ(push(*a, json::array({change(id, 0, "to delete", "folder")}))[0]["rev"], 1);
  const auto r = push(*a, json::array({tombstone(id, 1, "folder")}))[0];
  ASSERT_EQ(r["ok"], true);
  const auto page = a->get("/api/v1/sync?since=1").json();
  ASSERT_EQ(page["items"].size(), 1u);
  const auto& item = page["items"][0];
  EXPECT_EQ(item["id"], id);
  EXPECT_EQ(item["kind"], "folder");
  EXPECT_EQ(item["deleted"], true);
  EXPECT_TRUE(item["ciphertext"].is_null());
  EXPECT_EQ(item["rev"], 2);
  // A stale edit of the deleted item gets the tombstone as the current copy.
  const auto stale = push(*a, json::array({change(id, 1, "revived", "folder")}))[0];
  EXPECT_EQ(stale["current"]["deleted"], true);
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
  EXPECT_EQ(a->get("/api/v1/blobs/" + id).body, bytes);
  EXPECT_EQ(a->get("/api/v1/blobs/" + newUuid()).errorCode(), "NOT_FOUND");

  struct Case {
    std::size_t size;
    int status;
  };
  for (const Case c : {Case{26'214'440, 204}, Case{26'214'441, 413}, Case{0, 400}}) {
    const std::string blobId = newUuid();
    const auto r = a->request("PUT", "/api/v1/blobs/" + blobId, std::string(c.size, 'x'), "application/octet-stream");
    EXPECT_EQ(r.status, c.status) << c.size;
    if (c.status == 204) {
      EXPECT_EQ(a->get("/api/v1/blobs/" + blobId).body.size(), c.size);
    } else {
      EXPECT_EQ(a->get("/api/v1/blobs/" + blobId).status, 404);
    }
    if (c.status == 413) {
      EXPECT_EQ(r.errorCode(), "TOO_LARGE");
    }
  }
}

TEST_P(SyncTest, pullPagesStayWithinTheirByteBudgetHoweverManyItemsTheyMayHold) {
  const auto big = startService({"--page-size", "500"});
  auto a = std::make_unique<HttpClient>(big->port(), signIn(big->port(), "alice", "A").token);
  std::vector<std::string> ids;
  for (int push = 0; push < 6; ++push) {
    json changes = json::array();
    for (int i = 0; i < 2; ++i) {
      ids.push_back(newUuid());
      changes.push_back(change(ids.back(), 0, randomBytes(1024 * 1024)));
    }
    for (const auto& result : this->push(*a, changes))
      ASSERT_TRUE(result["ok"].get<bool>()) << result.dump();
  }

  std::vector<std::string> pulled;
  std::int64_t since = 0;
  int pages = 0;
  for (bool more = true; more; ++pages) {
    const auto r = a->get("/api/v1/sync?since=" + std::to_string(since));
    ASSERT_EQ(r.status, 200);
    EXPECT_LE(r.body.size(), kPageBudgetBytes + kMaxJsonBodyBytes) << "page " << pages;
    const json page = r.json();
    for (const auto& item : page["items"])
      pulled.push_back(item["id"]);
    since = page["rev"];
    more = page["more"];
    ASSERT_LT(pages, 20);
  }
  EXPECT_GT(pages, 1);
  EXPECT_EQ(pulled, ids) << "every item, once, in order";
}

INSTANTIATE_TEST_SUITE_P(Storage, SyncTest, everyStorage(), storageName);

} // namespace
} // namespace velmo::service::testkit
