// Hostile and malformed input, and the separation of accounts.
#include "service_fixture.h"

#include <optional>
#include <sstream>

namespace velmo::service::testkit {
namespace {

namespace json = boost::json;

// One request and the refusal it must get. The name appears in failure messages, since all cases
// run inside a single test.
struct BadCase {
  const char* name;
  const char* method;
  std::string target;
  std::string body;
  int status;
  const char* code;
};

// A push body of one change with `key` set to `value`, or without `key` when there is no value.
std::string changeWith(const char* key, const std::optional<json::value>& value) {
  // Every field starts out acceptable, so the one that is replaced or removed is the sole reason
  // for a refusal.
  json::object c = {{"id", "0b0e6f0c-1d2e-4f50-8a6b-7c8d9e0f1a2b"},
                    {"kind", "note"},
                    {"baseRev", 0},
                    {"ciphertext", "AAAA"},
                    {"deleted", false}};
  // An empty optional and a JSON null differ: the first removes the key, while the null of "live
  // item without ciphertext" is sent as a present field with the value null.
  if (!value) {
    c.erase(key);
  } else {
    c[key] = *value;
  }
  return json::serialize(json::object{{"changes", json::array{c}}});
}

// Builds the table anew on each call. The cases cover the shape of bodies (400), their size (413)
// and the routing of requests (404 and 405), and are meant for a client with a valid token, as
// otherwise 401 could hide the expected answer.
std::vector<BadCase> badCases() {
  const std::string uuid = "0b0e6f0c-1d2e-4f50-8a6b-7c8d9e0f1a2b";
  const std::nullopt_t gone = std::nullopt;
  json::array tooMany;
  // 201 is one more than a push may hold. Each change is well formed and has its own id, so the
  // number alone is at fault, which is why 413 is expected and not 400.
  for (int i = 0; i < 201; ++i)
    tooMany.push_back(
        json::object{{"id", newUuid()}, {"kind", "note"}, {"baseRev", 0}, {"ciphertext", "AAAA"}, {"deleted", false}});
  const json::object vault = {{"salt", "AAAAAAAAAAAAAAAAAAAAAA=="},
                              {"kdf", {{"memoryKiB", 65536}, {"iterations", 3}, {"parallelism", 1}}},
                              {"wrappedKey", "AAAA"},
                              {"baseVersion", 0}};
  // Works on a copy, so a wrong field of one case does not carry over to the next. With an empty
  // object for "kdf" the field is still present but its three numbers are missing.
  auto vaultWith = [&](const std::string& key, const json::value& value) {
    json::object v = vault;
    v[key] = value;
    return json::serialize(v);
  };
  // Some cases also fix the order of the checks. The body over the limit has 5 << 20 = 5242880
  // letters in a text where a list belongs, yet expects 413: size comes before shape. The handover
  // cases with `uuid` name a request that was never opened, yet expect 400 and not 404: the body
  // is checked before the request is looked up.
  return {
      {"malformed JSON", "POST", "/api/v1/sync/push", "{\"changes\": [", 400, "BAD_REQUEST"},
      {"not an object", "POST", "/api/v1/sync/push", "[]", 400, "BAD_REQUEST"},
      {"changes not a list", "POST", "/api/v1/sync/push", R"({"changes":"x"})", 400, "BAD_REQUEST"},
      {"id not a UUID", "POST", "/api/v1/sync/push", changeWith("id", "../../etc"), 400, "BAD_REQUEST"},
      {"unknown kind", "POST", "/api/v1/sync/push", changeWith("kind", "photo"), 400, "BAD_REQUEST"},
      {"baseRev as text", "POST", "/api/v1/sync/push", changeWith("baseRev", "1"), 400, "BAD_REQUEST"},
      {"negative baseRev", "POST", "/api/v1/sync/push", changeWith("baseRev", -1), 400, "BAD_REQUEST"},
      {"fractional baseRev", "POST", "/api/v1/sync/push", changeWith("baseRev", 1.5), 400, "BAD_REQUEST"},
      {"bad Base64", "POST", "/api/v1/sync/push", changeWith("ciphertext", "not base64!"), 400, "BAD_REQUEST"},
      {"ciphertext a number", "POST", "/api/v1/sync/push", changeWith("ciphertext", 12), 400, "BAD_REQUEST"},
      {"missing deleted", "POST", "/api/v1/sync/push", changeWith("deleted", gone), 400, "BAD_REQUEST"},
      {"live item without ciphertext", "POST", "/api/v1/sync/push", changeWith("ciphertext", nullptr), 400,
       "BAD_REQUEST"},
      {"more than 200 changes", "POST", "/api/v1/sync/push", json::serialize(json::object{{"changes", tooMany}}), 413,
       "TOO_LARGE"},
      {"JSON body over the limit", "POST", "/api/v1/sync/push", "{\"changes\":\"" + std::string(5 << 20, 'a') + "\"}",
       413, "TOO_LARGE"},
      {"vault salt not Base64", "PUT", "/api/v1/vault", vaultWith("salt", "%%%"), 400, "BAD_REQUEST"},
      {"vault kdf missing", "PUT", "/api/v1/vault", vaultWith("kdf", json::object()), 400, "BAD_REQUEST"},
      {"vault version as text", "PUT", "/api/v1/vault", vaultWith("baseVersion", "0"), 400, "BAD_REQUEST"},
      {"since not a number", "GET", "/api/v1/sync?since=abc", "", 400, "BAD_REQUEST"},
      {"since negative", "GET", "/api/v1/sync?since=-1", "", 400, "BAD_REQUEST"},
      {"blob id not a UUID", "GET", "/api/v1/blobs/abc", "", 400, "BAD_REQUEST"},
      {"device id not a UUID", "DELETE", "/api/v1/devices/abc", "", 400, "BAD_REQUEST"},
      {"handover id not a UUID", "GET", "/api/v1/handover/abc", "", 400, "BAD_REQUEST"},
      {"answer with a bad key", "POST", "/api/v1/handover/" + uuid + "/answer",
       R"({"approverPublicKey":"short","approverNonce":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"})", 400,
       "BAD_REQUEST"},
      {"reveal without a value", "POST", "/api/v1/handover/" + uuid + "/reveal", "{}", 400, "BAD_REQUEST"},
      {"approve without a key", "POST", "/api/v1/handover/" + uuid + "/approve", "{}", 400, "BAD_REQUEST"},
      {"handover with a bad commitment", "POST", "/api/v1/handover", R"({"commitment":"short"})", 400, "BAD_REQUEST"},
      {"sign-in without device", "POST", "/api/v1/auth/velmoid", R"({"idToken":"x"})", 400, "BAD_REQUEST"},
      {"sign-in token a number", "POST", "/api/v1/auth/velmoid", R"({"idToken":5,"device":{}})", 400, "BAD_REQUEST"},
      {"unknown endpoint", "GET", "/api/v1/nothing", "", 404, "NOT_FOUND"},
      {"wrong method", "DELETE", "/api/v1/vault", "", 405, "METHOD_NOT_ALLOWED"},
  };
}

using BadInputTest = ServiceTest;

TEST_P(BadInputTest, everyBadRequestGetsAnErrorBodyAndChangesNothing) {
  // The client is signed in, so each refusal comes from the input itself and not from a missing
  // token. All cases share this account, which has to be still empty at the end.
  auto c = client(device("alice", "A"));
  for (const auto& bad : badCases()) {
    const auto r = c->request(bad.method, bad.target, bad.body);
    EXPECT_EQ(r.status, bad.status) << bad.name << ": " << r.body;
    // Parsing with an error code lets an answer that is not JSON fail under the name of its case
    // instead of throwing. The ASSERT below stops the test there, because at() needs an object.
    boost::system::error_code ec;
    const auto body = json::parse(r.body, ec);
    ASSERT_TRUE(!ec && body.is_object()) << bad.name;
    EXPECT_EQ(body.at("error").at("code"), bad.code) << bad.name;
    EXPECT_TRUE(body.at("error").at("message").is_string()) << bad.name;
  }
  // One bad change in a batch refuses the whole batch: nothing of it is stored.
  json::array batch = {change(newUuid(), 0, "fine"), change("not-a-uuid", 0, "bad")};
  // The good change comes first, so a service that stored changes one by one would leave it behind
  // when it reaches the bad one.
  EXPECT_EQ(c->send("POST", "/api/v1/sync/push", {{"changes", batch}}).status, 400);
  // These checks cover the batch and the whole loop above: any change or vault that had slipped
  // through would show up as an item, a revision above 0 or a vault that is found.
  const auto page = c->get("/api/v1/sync?since=0").json();
  EXPECT_TRUE(page.at("items").as_array().empty());
  EXPECT_EQ(page.at("rev"), 0);
  EXPECT_EQ(c->get("/api/v1/vault").errorCode(), "VAULT_NOT_FOUND");
}

TEST_P(BadInputTest, malformedHttpIsAnsweredAndTheServiceCarriesOn) {
  // Three ways to break a request: no valid request line, a header line without a colon, and a
  // target of 20000 letters. rawExchange reads until the server closes, so each answer must also
  // end its connection.
  for (const std::string& raw :
       std::vector<std::string>{"GARBAGE\r\n\r\n", "GET /api/v1/vault HTTP/1.1\r\nHost x\r\n\r\n",
                                "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n"}) {
    const std::string answer = rawExchange(port(), raw);
    // rfind with position 0 can match only at the very start, so this tests how the answer begins.
    EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer.substr(0, 40);
    EXPECT_NE(answer.find("BAD_REQUEST"), std::string::npos);
  }
  // 401 is the ordinary answer to a request without a token; getting it on a new connection shows
  // that requests are still parsed and judged.
  EXPECT_EQ(HttpClient(port()).get("/api/v1/vault").status, 401);
}

// Bodies without a declared length and clients that wait for "100 Continue": each body is held to the limit of its
// path while it arrives (JSON 4 MiB, blobs 25 MiB). Without a valid token nothing of a body is waited for.
TEST_P(BadInputTest, bodiesAreHeldToTheLimitOfTheirPathAsTheyArrive) {
  const std::string auth = "Authorization: Bearer " + device("alice", "A").token + "\r\n";
  // Writes the body as a single chunk: its size in hexadecimal, the data, then the chunk of size 0
  // that ends the body. For 5 MiB the size line is "500000", as 5242880 is 0x500000.
  auto chunked = [](const std::string& body) {
    std::ostringstream size;
    size << std::hex << body.size();
    return size.str() + "\r\n" + body + "\r\n0\r\n\r\n";
  };
  // Lies between the two limits, above 4 MiB and below 25 MiB, so the same bytes must be refused
  // on the push path and accepted on the blob path.
  const std::string fiveMiB(5 << 20, 'a');
  struct Case {
    const char* name;
    std::string raw;
    std::string answerStart;
    const char* code;
  };
  // Requests that are to succeed carry "Connection: close", because rawExchange returns only when
  // the server closes. The declared length of 5000000 is above 4194304 and expects 413 although no
  // token is sent, so the length is judged first. The last two differ in the token: with one, "100
  // Continue" precedes the final answer; without one, the answer must begin with 401, so no
  // invitation to send the body may come before it.
  const std::vector<Case> cases = {
      {"chunked JSON body over the limit",
       "POST /api/v1/sync/push HTTP/1.1\r\nHost: x\r\n" + auth + "Transfer-Encoding: chunked\r\n\r\n" +
           chunked(fiveMiB),
       "HTTP/1.1 413", "TOO_LARGE"},
      {"chunked blob of the same size",
       "PUT /api/v1/blobs/0b0e6f0c-1d2e-4f50-8a6b-7c8d9e0f1a2b HTTP/1.1\r\nHost: x\r\n" + auth +
           "Connection: close\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(fiveMiB),
       "HTTP/1.1 204", ""},
      {"declared length over the limit, waiting to continue",
       "POST /api/v1/sync/push HTTP/1.1\r\nHost: x\r\nContent-Length: 5000000\r\nExpect: 100-continue\r\n\r\n",
       "HTTP/1.1 413", "TOO_LARGE"},
      {"small body after continuing",
       "POST /api/v1/sync/push HTTP/1.1\r\nHost: x\r\n" + auth +
           "Content-Length: 14\r\nExpect: 100-continue\r\nConnection: close\r\n\r\n{\"changes\":[]}",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200", "results"},
      {"no continuing without a token",
       "POST /api/v1/sync/push HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nExpect: 100-continue\r\n"
       "Connection: close\r\n\r\n{}",
       "HTTP/1.1 401", "UNAUTHORIZED"},
  };
  for (const auto& c : cases) {
    const std::string answer = rawExchange(port(), c.raw);
    // Anchored at the start, so an interim answer that should not be there fails the case, as does
    // a missing one.
    EXPECT_EQ(answer.rfind(c.answerStart, 0), 0u) << c.name << ": " << answer.substr(0, 60);
    EXPECT_NE(answer.find(c.code), std::string::npos) << c.name;
  }
}

TEST_P(BadInputTest, missingOrUnknownTokensGet401Everywhere) {
  HttpClient anonymous(port());
  // A token that no sign-in handed out; it must be treated just like no token at all.
  HttpClient forged(port(), "bm90LWEtdG9rZW4");
  for (HttpClient* c : {&anonymous, &forged}) {
    for (const auto& [method, target] :
         std::vector<std::pair<std::string, std::string>>{{"GET", "/api/v1/vault"},
                                                          {"GET", "/api/v1/sync?since=0"},
                                                          {"POST", "/api/v1/sync/push"},
                                                          {"GET", "/api/v1/devices"},
                                                          {"POST", "/api/v1/handover"},
                                                          {"GET", "/api/v1/handover/pending"},
                                                          {"GET", "/api/v1/blobs/0b0e6f0c-1d2e-4f50-8a6b-7c8d9e0f1a2b"},
                                                          {"POST", "/api/v1/auth/signout"}}) {
      // The POST bodies are valid JSON but lack the fields a push or a handover needs. Expecting
      // 401 and not 400 means that the token is checked before the content.
      const auto r = c->request(method, target, method == "POST" ? "{}" : "");
      EXPECT_EQ(r.status, 401) << method << ' ' << target;
      EXPECT_EQ(r.errorCode(), "UNAUTHORIZED") << method << ' ' << target;
    }
  }
}

TEST_P(BadInputTest, oneAccountNeverSeesOrChangesAnother) {
  // X has two devices so that one can open a handover request, and so that the device counts of
  // the two accounts differ: 2 for X and 1 for Y.
  const auto x = device("xavier", "X1");
  const auto x2 = device("xavier", "X2");
  const auto y = device("yvonne", "Y1");
  auto cx = client(x);
  auto cx2 = client(x2);
  auto cy = client(y);

  // Base version 0 creates the vault as version 1. An ASSERT, because the conflict tried by Y and
  // the last check of the version mean nothing without it.
  ASSERT_EQ(cx->send("PUT", "/api/v1/vault",
                     {{"salt", base64(randomBytes(16))},
                      {"kdf", {{"memoryKiB", 65536}, {"iterations", 3}, {"parallelism", 1}}},
                      {"wrappedKey", base64(randomBytes(72))},
                      {"baseVersion", 0}})
                .status,
            200);
  // The ids made here are later used by Y as well, so the accounts must be kept apart even for
  // someone who knows the exact ids.
  const std::string item = newUuid();
  push(*cx, {change(item, 0, "x's note")});
  const std::string blob = newUuid();
  const std::string blobBytes = randomBytes(64);
  cx->request("PUT", "/api/v1/blobs/" + blob, blobBytes, "application/octet-stream");
  // Opened by X2 and left unanswered, so that it is still pending when Y tries to answer, approve
  // and deny it.
  const std::string handover = textOf(
      cx2->send("POST", "/api/v1/handover", {{"commitment", base64Url(randomBytes(32))}}).json().at("requestId"));

  // Reading: nothing of X is visible to Y.
  EXPECT_EQ(cy->get("/api/v1/vault").errorCode(), "VAULT_NOT_FOUND");
  const auto page = cy->get("/api/v1/sync?since=0").json();
  EXPECT_TRUE(page.at("items").as_array().empty());
  EXPECT_EQ(page.at("rev"), 0);
  EXPECT_EQ(cy->get("/api/v1/blobs/" + blob).status, 404);
  // The size is asserted before at(0) is used; a single entry with Y's own id shows that neither
  // device of X is listed.
  const auto devices = cy->get("/api/v1/devices").json().as_array();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices.at(0).at("id").as_string(), y.deviceId);
  EXPECT_EQ(cy->get("/api/v1/handover/" + handover).status, 404);
  EXPECT_TRUE(cy->get("/api/v1/handover/pending").json().as_array().empty());

  // Writing: Y's attempts land in Y's own account or fail, and X's data stays as it was.
  EXPECT_EQ(cy->send("PUT", "/api/v1/vault",
                     {{"salt", base64(randomBytes(16))},
                      {"kdf", {{"memoryKiB", 1}, {"iterations", 1}, {"parallelism", 1}}},
                      {"wrappedKey", base64(randomBytes(72))},
                      {"baseVersion", 1}})
                .status,
            409);
  // Base revision 1 is what X's item has, as base version 1 above is what X's vault has. Looked up
  // across accounts, both would match and overwrite X's data. In Y's own account neither exists,
  // so the vault gives 409 and the item reports the current revision 0.
  EXPECT_EQ(push(*cy, {change(item, 1, "y's overwrite")}).at(0).at("current").at("rev"), 0);
  // The outcome for Y is left open here; what counts is that X still reads the old bytes under the
  // same id further down.
  cy->request("PUT", "/api/v1/blobs/" + blob, randomBytes(64), "application/octet-stream");
  // With 404 the answer does not tell Y that the id exists in another account.
  EXPECT_EQ(cy->request("DELETE", "/api/v1/devices/" + x.deviceId).status, 404);
  // The key and nonce are well formed on purpose: a malformed body gets 400 even for an unknown
  // request, which would hide whether the account was checked.
  EXPECT_EQ(cy->send("POST", "/api/v1/handover/" + handover + "/answer",
                     {{"approverPublicKey", y.publicKey}, {"approverNonce", base64Url(randomBytes(32))}})
                .status,
            404);
  EXPECT_EQ(
      cy->send("POST", "/api/v1/handover/" + handover + "/approve", {{"wrappedKey", base64(randomBytes(72))}}).status,
      404);
  EXPECT_EQ(cy->send("POST", "/api/v1/handover/" + handover + "/deny", json::object()).status, 404);

  // From here on X looks at each thing Y tried to change. Version 1 shows that the vault was not
  // written again.
  EXPECT_EQ(cx->get("/api/v1/vault").json().at("version"), 1);
  const auto xPage = cx->get("/api/v1/sync?since=0").json();
  ASSERT_EQ(xPage.at("items").as_array().size(), 1u);
  EXPECT_EQ(xPage.at("items").at(0).at("ciphertext").as_string(), base64("x's note"));
  EXPECT_EQ(cx->get("/api/v1/blobs/" + blob).body, blobBytes);
  EXPECT_EQ(cx->get("/api/v1/devices").json().as_array().size(), 2u);
  // Still pending means that none of the three attempts, to answer, approve or deny, took effect.
  EXPECT_EQ(cx->get("/api/v1/handover/" + handover).json().at("status"), "pending");
}

// Tests written with TEST_P run through an instantiation: each one above runs once for every value
// of everyStorage(), and storageName supplies the suffix that tells the runs apart.
INSTANTIATE_TEST_SUITE_P(Storage, BadInputTest, everyStorage(), storageName);

} // namespace
} // namespace velmo::service::testkit
