// Sign-in through the development identity provider and the service's sign-in exchange.
#include "codec.h"
#include "pg_connection.h"
#include "request_reader.h"
#include "service_fixture.h"
#include "signing_key.h"
#include "spawn_guarded.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

namespace velmo::service::testkit {
namespace {

namespace json = boost::json;

// Walks through sign-in over HTTP: an authorisation request yields a code, the code and its
// verifier yield an id token, and the service exchanges that for a device token. The fixture's
// codeFor, token and exchange are these three steps, and idTokenFor joins the first two. One Pkce
// object has to serve for both the request and the redemption of a code, with the same redirect.
// Other tests sign id tokens themselves, to control the claims or to use a provider of their own.
// The suite runs once on each kind of storage.
const std::string kRedirect = "http://127.0.0.1:50505/callback";

// Each object holds new random values. The challenge is computed from the verifier, so the
// verifier must stay declared before it.
struct Pkce {
  std::string verifier = base64Url(randomBytes(32));
  // The S256 method: the hash is taken over the encoded verifier text, as sent later, not over the
  // 32 random bytes behind it.
  std::string challenge = base64Url(sha256(verifier));
  std::string state = base64Url(randomBytes(16));
};

// The text in extra is appended as it stands, so it must begin with "&" and have its values
// encoded already. Challenge and state are base64url and need no encoding.
std::string authTarget(const Pkce& p, const std::string& extra, const std::string& redirect = kRedirect,
                       const std::string& client = "velmonotes") {
  return "/oidc/auth?client_id=" + client + "&redirect_uri=" + urlEncode(redirect) +
         "&response_type=code&scope=openid+profile&code_challenge=" + p.challenge +
         "&code_challenge_method=S256&state=" + p.state + extra;
}

// The defaults are the values authTarget uses, so a test can spoil one field and leave the others
// matching.
std::string tokenForm(const std::string& code, const std::string& verifier, const std::string& redirect = kRedirect,
                      const std::string& client = "velmonotes", const std::string& grant = "authorization_code") {
  return "grant_type=" + grant + "&code=" + urlEncode(code) + "&redirect_uri=" + urlEncode(redirect) +
         "&client_id=" + client + "&code_verifier=" + verifier;
}

std::string signedIdToken(const SigningKey& key, const json::value& claims) {
  const json::value header = {{"alg", "RS256"}, {"kid", key.keyId()}};
  // The signature covers the two encoded parts with the dot between them, so the very same text
  // must be signed and sent.
  const std::string input =
      codec::base64UrlEncode(json::serialize(header)) + "." + codec::base64UrlEncode(json::serialize(claims));
  return input + "." + codec::base64UrlEncode(key.signRs256(input));
}

// A stand-in identity provider that, as many real ones do, builds the addresses in its discovery document from the
// "Host" header of the request. One request per connection, one connection at a time, on a thread of its own.
class HostEchoingProvider {
public:
  // The socket listens before the constructor returns, so a client may connect at once: its
  // connection waits in the queue until the thread accepts it.
  explicit HostEchoingProvider(const SigningKey& key) : jwks_({{"keys", json::array{key.publicJwk()}}}) {
    acceptor_.open(tcp::v4());
    // Port 0 lets the system pick a free port; issuer() reads the chosen one back from the socket.
    acceptor_.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    // Must come before the thread starts, because run() returns at once when the context has no
    // work.
    spawnGuarded(io_.get_executor(), "stand-in identity provider", serve());
    thread_ = std::thread([this] { io_.run(); });
  }
  // The accept loop has no end of its own, so the context is stopped first; without that, join()
  // would wait forever. The members are destroyed only after the thread that uses them has
  // finished.
  ~HostEchoingProvider() {
    io_.stop();
    thread_.join();
  }
  // The running thread and coroutine hold this object's address, so it may not be copied.
  HostEchoingProvider(const HostEchoingProvider&) = delete;
  HostEchoingProvider& operator=(const HostEchoingProvider&) = delete;

  std::string issuer() const {
    return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + "/oidc";
  }

private:
  boost::asio::awaitable<void> serve() {
    namespace http = boost::beast::http;
    // Errors come back as values instead of exceptions: a failed accept ends the loop, while a
    // failed write just leads on to the next connection.
    constexpr auto kAwait = boost::asio::as_tuple(boost::asio::use_awaitable);
    const RequestLimits limits;
    for (;;) {
      auto [ec, socket] = co_await acceptor_.async_accept(kAwait);
      if (ec) co_return;
      boost::beast::tcp_stream stream(std::move(socket));
      boost::beast::flat_buffer buffer;
      const RequestRead read = co_await readRequest(stream, buffer, limits);
      // An incomplete request gets no answer; leaving this round destroys the stream and with it
      // the connection.
      if (read.status != RequestReadStatus::complete) continue;
      // A reference into the parser owned by read, valid until the end of this round.
      const auto& request = read.parser->get();
      const std::string base = "http://" + std::string(request[http::field::host]) + "/oidc";
      http::response<http::string_body> response{http::status::ok, 11};
      if (request.target() == "/oidc/.well-known/openid-configuration") {
        response.body() = json::serialize(json::object{{"issuer", base}, {"jwks_uri", base + "/jwks"}});
      } else if (request.target() == "/oidc/jwks") {
        response.body() = json::serialize(jwks_);
      } else {
        response.result(http::status::not_found);
      }
      response.set(http::field::content_type, "application/json");
      response.keep_alive(false);
      // Sets the content length from the body, so it has to follow the branches that fill it.
      response.prepare_payload();
      co_await http::async_write(stream, response, kAwait);
    }
  }

  using tcp = boost::asio::ip::tcp;
  json::value jwks_;
  // Declared before the acceptor, which is built on it and must be destroyed before it.
  boost::asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  std::thread thread_;
};

class SignInTest : public ServiceTest {
protected:
  // A login_hint makes the provider redirect at once instead of showing its page. A missing
  // parameter gives an empty string rather than an exception, so the failed expectation is what
  // gets reported.
  std::string codeFor(HttpClient& http, const Pkce& p, const std::string& user = "alice") {
    const auto r = http.get(authTarget(p, "&login_hint=" + urlEncode(user)));
    EXPECT_EQ(r.status, 302);
    const auto q = queryOf(r.header("location"));
    EXPECT_EQ(q.count("state") ? q.at("state") : "", p.state);
    return q.count("code") ? q.at("code") : "";
  }
  Response token(HttpClient& http, const std::string& form) {
    return http.request("POST", "/oidc/token", form, "application/x-www-form-urlencoded");
  }
  // Returns the response unchecked because many callers expect a refusal. The device's public key
  // is new and random on each call.
  Response exchange(HttpClient& http, const std::string& idToken, const std::string& platform = "windows") {
    return http.send(
        "POST", "/api/v1/auth/velmoid",
        {{"idToken", idToken},
         {"device", {{"name", "Laptop"}, {"platform", platform}, {"publicKey", base64Url(randomBytes(32))}}}});
  }
  // Uses a fresh Pkce for both halves, so each call is a complete sign-in and the returned token
  // comes from a code of its own.
  std::string idTokenFor(HttpClient& http, const std::string& user) {
    const Pkce p;
    const auto tok = token(http, tokenForm(codeFor(http, p, user), p.verifier));
    EXPECT_EQ(tok.status, 200) << tok.body;
    return textOf(tok.json().at("id_token"));
  }
};

// Each device reports its own system; "windows" is what clients sent for every device before they did.
TEST_P(SignInTest, exchangeKeepsTheReportedPlatformInLowerCaseAndRefusesOtherText) {
  HttpClient http(port());
  // Only "Linux" is stored differently from how it was sent; "freebsd" shows that names beyond the
  // three usual systems are accepted.
  const std::pair<std::string, std::string> accepted[] = {
      {"windows", "windows"}, {"linux", "linux"}, {"macos", "macos"}, {"Linux", "linux"}, {"freebsd", "freebsd"}};
  for (const auto& [sent, stored] : accepted) {
    const auto res = exchange(http, idTokenFor(http, "platforms"), sent);
    ASSERT_EQ(res.status, 200) << sent << ": " << res.body;
    const std::string deviceId = textOf(res.json().at("deviceId"));
    HttpClient signedIn(port(), textOf(res.json().at("token")));
    const auto devices = signedIn.get("/api/v1/devices").json().as_array();
    // All rounds sign in the same user, so the account's list can hold devices from earlier
    // rounds; this one is found by its id.
    const auto own = std::find_if(devices.begin(), devices.end(),
                                  [&](const json::value& d) { return d.at("id").as_string() == deviceId; });
    ASSERT_NE(own, devices.end());
    EXPECT_EQ(textOf(own->at("platform")), stored) << sent;
  }
  // An empty text, an inner space, a trailing newline and 33 characters. A fresh id token
  // accompanies each, so the platform is what sets these requests apart from the accepted ones.
  for (const std::string& sent : std::vector<std::string>{"", "win dows", "linux\n", std::string(33, 'x')}) {
    const auto res = exchange(http, idTokenFor(http, "platforms"), sent);
    EXPECT_EQ(res.status, 400) << "\"" << sent << "\"";
    EXPECT_EQ(res.errorCode(), "BAD_REQUEST") << sent;
  }
}

TEST_P(SignInTest, authorisationCodeWithPkceSignsTheDeviceIn) {
  HttpClient http(port());
  const Pkce p;
  const auto auth = http.get(authTarget(p, "&login_hint=Alice"));
  ASSERT_EQ(auth.status, 302);
  // rfind with position 0 looks at the start alone, so this tests for a prefix: the redirect
  // address, then the query.
  ASSERT_EQ(auth.header("location").rfind(kRedirect + "?", 0), 0u) << auth.header("location");
  const std::string code = queryOf(auth.header("location")).at("code");

  const auto tok = token(http, tokenForm(code, p.verifier));
  ASSERT_EQ(tok.status, 200) << tok.body;
  const std::string idToken = textOf(tok.json().at("id_token"));
  // The header is the part before the first dot, itself base64url over JSON.
  const auto header = json::parse(*codec::base64UrlDecode(idToken.substr(0, idToken.find('.'))));
  EXPECT_EQ(header.at("alg"), "RS256");

  const auto res = exchange(http, idToken);
  ASSERT_EQ(res.status, 200) << res.body;
  const auto j = res.json();
  ASSERT_TRUE(j.at("token").is_string());
  ASSERT_TRUE(j.at("expiresAt").is_string());
  ASSERT_TRUE(j.at("deviceId").is_string());
  EXPECT_TRUE(codec::isUuid(textOf(j.at("deviceId"))));
  ASSERT_TRUE(j.at("account").at("sub").is_string());
  EXPECT_EQ(j.at("account").at("name"), "Alice");

  // The token works, the same user name is the same account, another name another account.
  HttpClient signedIn(port(), textOf(j.at("token")));
  // A new account has no vault. Getting this error instead of UNAUTHORIZED shows that the token
  // was accepted.
  EXPECT_EQ(signedIn.get("/api/v1/vault").errorCode(), "VAULT_NOT_FOUND");
  EXPECT_EQ(device("Alice", "Phone").sub, j.at("account").at("sub").as_string());
  EXPECT_NE(device("Bob", "Phone").sub, j.at("account").at("sub").as_string());
  // The id token was for one sign-in of this client; its code cannot be spent twice.
  EXPECT_EQ(token(http, tokenForm(code, p.verifier)).status, 400);
  EXPECT_LE(http.connects(), 2); // keep-alive: the connection is reused

  // The bearer token is kept only as a hash: it appears in none of the service's files.
  for (const auto& entry : std::filesystem::directory_iterator(service->dataDir())) {
    std::ifstream file(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content.find(textOf(j.at("token"))), std::string::npos) << entry.path();
  }
  // Nor in any row of the database when the storage is PostgreSQL.
  if (const PostgresDatabase* db = database()) {
    PgConnection conn(db->conninfo());
    // Turning whole rows into text covers all columns of the four tables without naming them.
    // strpos looks for the token literally, whereas LIKE would treat "_" and "%" as wildcards.
    const auto rows = conn.run("SELECT count(*) FROM (SELECT to_jsonb(a)::text AS r FROM accounts a "
                               "UNION ALL SELECT to_jsonb(d)::text FROM devices d "
                               "UNION ALL SELECT to_jsonb(v)::text FROM vaults v "
                               "UNION ALL SELECT to_jsonb(h)::text FROM handovers h) x WHERE strpos(x.r, $1) > 0",
                               PgParams().add(textOf(j.at("token"))));
    EXPECT_EQ(rows.i64(0, 0), 0);
  }
}

TEST_P(SignInTest, tokenEndpointRefusesEveryMismatch) {
  // Holds a function rather than a finished form, because the code and verifier exist only once
  // the case runs.
  struct Case {
    const char* name;
    std::function<std::string(const std::string& code, const Pkce& p)> form;
  };
  const std::vector<Case> cases = {
      {"wrong verifier", [](auto& code, auto&) { return tokenForm(code, base64Url(randomBytes(32))); }},
      {"missing verifier", [](auto& code, auto&) { return tokenForm(code, ""); }},
      {"other redirect",
       [](auto& code, auto& p) { return tokenForm(code, p.verifier, "http://127.0.0.1:50506/callback"); }},
      {"other client", [](auto& code, auto& p) { return tokenForm(code, p.verifier, kRedirect, "someone"); }},
      {"other grant",
       [](auto& code, auto& p) { return tokenForm(code, p.verifier, kRedirect, "velmonotes", "password"); }},
      {"unknown code", [](auto&, auto& p) { return tokenForm("nonsense", p.verifier); }},
  };
  HttpClient http(port());
  for (const auto& c : cases) {
    // A new code for each case, so that no refusal can be caused by what an earlier case did to
    // its code.
    const Pkce p;
    const std::string code = codeFor(http, p);
    const auto r = token(http, c.form(code, p));
    EXPECT_EQ(r.status, 400) << c.name;
    EXPECT_TRUE(r.json().as_object().contains("error")) << c.name;
  }
}

TEST_P(SignInTest, authorisationRequestsAreChecked) {
  HttpClient http(port());
  const Pkce p;
  // No redirect to an untrusted place: the error is shown on the provider's page.
  // Only the app's own loopback callback form, and nothing in it that could end the Location header.
  for (const std::string bad :
       {"http://example.com/callback", "https://127.0.0.1:5000/callback", "http://127.0.0.1.evil.example/callback",
        "http://127.0.0.1@evil.example/", "http://127.0.0.1:5000", "http://127.0.0.1:5000/callback\r\nX-Injected: 1",
        "http://127.0.0.1:5000/callback\nX-Injected: 1", "http://127.0.0.1:5000/callback\r\n\r\n<script>x</script>",
        "http://127.0.0.1:5000/callback\t", "http://127.0.0.1:5000/other", "http://127.0.0.1:5000/callback/../x",
        "http://127.0.0.1:5000/callback?next=x", "http://127.0.0.1/callback", "http://127.0.0.1:0/callback",
        "http://127.0.0.1:65536/callback", "http://127.0.0.1:+80/callback", "http://[::1]:5000/callback#x"}) {
    const auto r = http.get(authTarget(p, "&login_hint=alice", bad));
    EXPECT_EQ(r.status, 400) << bad;
    // A 400 alone is not enough: with a Location header the response would still name the refused
    // address.
    EXPECT_TRUE(r.header("location").empty()) << bad;
    // authTarget percent-encodes the line breaks, so they arrive as part of the value. Copied raw
    // into Location, they would end that header and the rest would appear as this one.
    EXPECT_TRUE(r.header("x-injected").empty()) << bad;
  }
  // The refused list has ports 0 and 65536, just outside the range 1 to 65535; here the upper
  // limit itself is accepted, and so is the IPv6 loopback address.
  for (const std::string good : {"http://127.0.0.1:5000/callback", "http://[::1]:65535/callback"}) {
    const auto r = http.get(authTarget(p, "&login_hint=alice", good));
    EXPECT_EQ(r.status, 302) << good;
    EXPECT_EQ(r.header("location").rfind(good + "?code=", 0), 0u) << good;
  }
  // The redirect address is a good one, but the client is unknown, so again there is no redirect.
  EXPECT_EQ(http.get(authTarget(p, "&login_hint=alice", kRedirect, "other")).status, 400);

  // Requests whose client and redirect are valid but which are wrong elsewhere: these errors go
  // back to the app by redirect, with its state.
  struct Redirected {
    std::string target;
    std::string error;
  };
  // The first asks for the "plain" challenge method, the second for a token instead of a code; the
  // rest matches a request that would succeed.
  const std::vector<Redirected> redirected = {
      {"/oidc/auth?client_id=velmonotes&redirect_uri=" + urlEncode(kRedirect) + "&response_type=code&code_challenge=" +
           p.challenge + "&code_challenge_method=plain&state=" + p.state + "&login_hint=alice",
       "invalid_request"},
      {"/oidc/auth?client_id=velmonotes&redirect_uri=" + urlEncode(kRedirect) + "&response_type=token&code_challenge=" +
           p.challenge + "&code_challenge_method=S256&state=" + p.state + "&login_hint=alice",
       "unsupported_response_type"},
  };
  for (const auto& c : redirected) {
    const auto r = http.get(c.target);
    ASSERT_EQ(r.status, 302) << c.target;
    const auto q = queryOf(r.header("location"));
    EXPECT_EQ(q.at("error"), c.error);
    EXPECT_EQ(q.at("state"), p.state);
    EXPECT_EQ(q.count("code"), 0u);
  }
}

TEST_P(SignInTest, signInPageSignsInOrCancels) {
  HttpClient http(port());
  const Pkce p;
  // Without a login_hint the provider cannot know the user and answers with its form.
  const auto page = http.get(authTarget(p, ""));
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.header("content-type").find("text/html"), std::string::npos);
  EXPECT_NE(page.body.find("<form"), std::string::npos);

  // The parameters of the authorisation request, sent again as form fields; what the user entered
  // and the chosen action are added per request.
  const std::string fields = "client_id=velmonotes&redirect_uri=" + urlEncode(kRedirect) +
                             "&response_type=code&scope=openid+profile&code_challenge=" + p.challenge +
                             "&code_challenge_method=S256&state=" + p.state;
  const auto cancelled =
      http.request("POST", "/oidc/auth", fields + "&user=&action=cancel", "application/x-www-form-urlencoded");
  ASSERT_EQ(cancelled.status, 302);
  EXPECT_EQ(queryOf(cancelled.header("location")).at("error"), "access_denied");
  EXPECT_EQ(queryOf(cancelled.header("location")).at("state"), p.state);

  // Uses the same state and challenge as the cancelled attempt, so cancelling does not block a
  // later sign-in.
  const auto signedIn =
      http.request("POST", "/oidc/auth", fields + "&user=Carol&action=signin", "application/x-www-form-urlencoded");
  ASSERT_EQ(signedIn.status, 302);
  const std::string code = queryOf(signedIn.header("location")).at("code");
  const auto tok = token(http, tokenForm(code, p.verifier));
  ASSERT_EQ(tok.status, 200);
  const auto res = exchange(http, textOf(tok.json().at("id_token")));
  ASSERT_EQ(res.status, 200);
  EXPECT_EQ(res.json().at("account").at("name"), "Carol");
}

TEST_P(SignInTest, exchangeRefusesTokensThatDoNotVerify) {
  // Tokens signed with the provider's real key but wrong claims, plus forgeries.
  const auto key = SigningKey::loadOrCreate(service->dataDir() / "oidc-signing-key.pem");
  const std::string issuer = service->baseUrl() + "/oidc";
  const std::int64_t now = codec::nowMs() / 1000;
  // Takes the header as an argument, unlike signedIdToken, so that a case can name a key id the
  // provider does not have.
  auto sign = [&](const json::value& claims, const json::value& header) {
    const std::string input =
        codec::base64UrlEncode(json::serialize(header)) + "." + codec::base64UrlEncode(json::serialize(claims));
    return input + "." + codec::base64UrlEncode(key.signRs256(input));
  };
  const json::object goodHeader = {{"alg", "RS256"}, {"kid", key.keyId()}};
  const json::object good = {
      {"iss", issuer}, {"sub", "forged"}, {"aud", "velmonotes"}, {"iat", now}, {"exp", now + 300}};
  // Changes one claim in a copy of the good set, so each case differs from the control in a single
  // point.
  auto with = [&](const char* k, const json::value& v) {
    json::object c = good;
    c[k] = v;
    return c;
  };
  std::string tampered = sign(good, goodHeader);
  // Swaps a character inside the signature for one that surely differs: "A" becomes "B", anything
  // else becomes "A". The very last character is avoided because some of its bits can be unused in
  // base64url, and changing those might leave the signature as it was.
  tampered[tampered.size() - 5] = tampered[tampered.size() - 5] == 'A' ? 'B' : 'A';

  HttpClient http(port());
  ASSERT_EQ(exchange(http, sign(good, goodHeader)).status, 200); // the control case passes
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"wrong issuer", sign(with("iss", "http://elsewhere/oidc"), goodHeader)},
      {"wrong audience", sign(with("aud", "other"), goodHeader)},
      {"expired", sign(with("exp", now - 600), goodHeader)},
      {"bad signature", tampered},
      {"unsigned",
       codec::base64UrlEncode(R"({"alg":"none"})") + "." + codec::base64UrlEncode(json::serialize(good)) + "."},
      {"unknown key", sign(good, json::object{{"alg", "RS256"}, {"kid", "nope"}})},
      {"not a token", "abc"},
  };
  for (const auto& [name, idToken] : cases) {
    const auto r = exchange(http, idToken);
    EXPECT_EQ(r.status, 401) << name << ": " << r.body;
    EXPECT_EQ(r.errorCode(), "UNAUTHORIZED") << name;
  }
  // The exit code has to be 0 after all these refusals.
  EXPECT_EQ(service->stop(), 0); // and SIGTERM ends it cleanly
}

TEST_P(SignInTest, aConfiguredIssuerIsTrustedThroughItsPublishedKeysOnly) {
  // This service trusts the first one's provider, reached over HTTP through its discovery document.
  const auto relying = startService({"--issuer", service->baseUrl() + "/oidc"});
  HttpClient provider(port());
  HttpClient relyingHttp(relying->port());
  // The client passed in decides which service acts as the provider.
  auto idTokenFrom = [&](HttpClient& http) {
    const Pkce p;
    const auto r = http.get(authTarget(p, "&login_hint=dora"));
    const std::string code = queryOf(r.header("location")).at("code");
    return textOf(token(http, tokenForm(code, p.verifier)).json().at("id_token"));
  };
  const auto accepted = exchange(relyingHttp, idTokenFrom(provider));
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  EXPECT_EQ(accepted.json().at("account").at("name"), "dora");
  // Its own development provider is not the configured issuer, so its tokens are refused.
  const auto refused = exchange(relyingHttp, idTokenFrom(relyingHttp));
  EXPECT_EQ(refused.status, 401);

  // An issuer that cannot be reached signs nobody in.
  const auto stranded = startService({"--issuer", "http://127.0.0.1:1/oidc"});
  HttpClient strandedHttp(stranded->port());
  const auto unavailable = exchange(strandedHttp, idTokenFrom(provider));
  // The token comes from a working provider, but its keys cannot be fetched. 503 reports that it
  // could not be checked, where 401 would call it invalid.
  EXPECT_EQ(unavailable.status, 503);
  EXPECT_EQ(unavailable.errorCode(), "IDP_UNAVAILABLE");
}

TEST_P(SignInTest, anIssuerThatBuildsItsAddressesFromTheHostHeaderIsReachedOnItsOwnPort) {
  // A file name of its own, so this key is separate from the one the service signs with.
  const auto key = SigningKey::loadOrCreate(service->dataDir() / "stand-in-provider.pem");
  // Declared before the service that relies on it, so it is still answering for as long as that
  // service runs.
  HostEchoingProvider provider(key);
  const auto relying = startService({"--issuer", provider.issuer()});
  HttpClient http(relying->port());
  // Token times are in seconds, while nowMs() counts milliseconds.
  const std::int64_t now = codec::nowMs() / 1000;
  // The token is signed here because the provider serves no sign-in, just its discovery document
  // and keys. A 200 therefore means that the service reached both on the right port and found the
  // issuer equal to the configured one.
  const auto r = exchange(http, signedIdToken(key, json::object{{"iss", provider.issuer()},
                                                                {"sub", "erin"},
                                                                {"aud", "velmonotes"},
                                                                {"iat", now},
                                                                {"exp", now + 300}}));
  EXPECT_EQ(r.status, 200) << r.body;
}

// Runs each TEST_P above twice, on SQLite and on PostgreSQL, with the storage in the test's name.
INSTANTIATE_TEST_SUITE_P(Storage, SignInTest, everyStorage(), storageName);

} // namespace
} // namespace velmo::service::testkit
