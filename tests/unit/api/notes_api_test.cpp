/*
 * Runs NotesApi against a loopback server with scripted raw answers and checks both directions of
 * the traffic. A test calls serve() or builds server_ and api_ itself, runs a call to its end with
 * awaitTask, then looks at the request the server recorded, the returned record or the
 * ApiException. The pair is replaced for each scripted answer, so recorded requests and connection
 * counts start afresh. The cases go from request shape through response parsing and error mapping
 * to timeouts, size caps and redirects.
 */
#include "core/api/api_exception.h"
#include "core/api/notes_api.h"
#include "support/await_task.h"
#include "unit/api/fake_http_server.h"

#include <QTcpServer>
#include <functional>
#include <gtest/gtest.h>

namespace velmo {
namespace {

using test::FakeHttpServer;
using test::FakeRequest;
using Json = NotesApi::Json;

class NotesApiTest : public ::testing::Test {
protected:
  // The fake server is built before awaitTask is first called, so the application object has to be
  // made here rather than left to awaitTask.
  void SetUp() override { test::ensureQtApp(); }

  // A server answering every request with `answer`, and a client whose base URL carries a path of its own.
  void serve(QByteArray answer) {
    // The answer is captured by value because the handler runs later, from the event loop, when
    // serve() has already returned.
    server_ = std::make_unique<FakeHttpServer>([answer](const FakeRequest&) { return answer; });
    // The expected targets in requestCases() start at /api/v1, so a client that kept this prefix
    // would fail each of them.
    api_ = std::make_unique<NotesApi>(server_->url(QStringLiteral("/ignored/prefix")));
  }

  // Needs at least one recorded request, since back() on an empty vector is undefined; call it
  // after the awaited call has ended. The reference dies with the server at the next serve().
  const FakeRequest& lastRequest() const { return server_->requests().back(); }

  // Declared before api_, so it is destroyed after it and the client never outlives its server at
  // teardown.
  std::unique_ptr<FakeHttpServer> server_;
  std::unique_ptr<NotesApi> api_;
};

// ---- request shape --------------------------------------------------------------------------------------

struct RequestCase {
  const char* name;
  std::function<void(NotesApi&)> call; // runs the call to its end
  QByteArray answer;                   // JSON body of a 200 answer ("" = 204)
  QByteArray method;
  QByteArray target;
  QByteArray contentType; // "" = no body
  QByteArray body;
};

// Spliced into larger bodies as the server copy of a rejected change; the tests read back its id
// i1, its rev 3 and its ciphertext.
const QByteArray kItem = R"({"id":"i1","kind":"note","rev":3,"ciphertext":"AAAA","deleted":false})";

// Bodies are compared byte for byte, so the order of the JSON keys counts as well as their values.
// The blob bytes are built with an explicit length of 3 because their first byte is zero and would
// otherwise end the string at once. signOut posts no body at all, while denyHandover posts an
// empty object. For putVault the caller passes only version, salt and key; the kdf block comes
// from the client.
std::vector<RequestCase> requestCases() {
  return {
      {"pull", [](NotesApi& api) { test::awaitTask(api.pull(42)); }, R"({"items":[],"rev":0,"more":false})", "GET",
       "/api/v1/sync?since=42", "", ""},
      {"push",
       [](NotesApi& api) {
         test::awaitTask(api.push(Json::array({Json{{"id", "i1"}, {"kind", "note"}, {"baseRev", 0}}})));
       },
       R"({"results":[]})", "POST", "/api/v1/sync/push", "application/json; charset=utf-8",
       R"({"changes":[{"id":"i1","kind":"note","baseRev":0}]})"},
      {"putBlob", [](NotesApi& api) { test::awaitTask(api.putBlob("b1", QByteArray("\x00\x01\xff", 3))); }, "", "PUT",
       "/api/v1/blobs/b1", "application/octet-stream", QByteArray("\x00\x01\xff", 3)},
      {"getBlob", [](NotesApi& api) { test::awaitTask(api.getBlob("b1")); }, "raw", "GET", "/api/v1/blobs/b1", "", ""},
      {"signIn", [](NotesApi& api) { test::awaitTask(api.authWithVelmoId("Desk", "id.tok", "PUB", "linux")); },
       R"({"token":"t","expiresAt":"2030-01-01T00:00:00.000Z","deviceId":"d","account":{"sub":"s","name":null}})",
       "POST", "/api/v1/auth/velmoid", "application/json; charset=utf-8",
       R"({"idToken":"id.tok","device":{"name":"Desk","platform":"linux","publicKey":"PUB"}})"},
      {"signOut", [](NotesApi& api) { test::awaitTask(api.signOut()); }, "", "POST", "/api/v1/auth/signout", "", ""},
      {"putVault", [](NotesApi& api) { test::awaitTask(api.putVault(2, "SALT", "WRAP")); },
       R"({"salt":"SALT","kdf":{"memoryKiB":65536,"iterations":3,"parallelism":1},"wrappedKey":"WRAP","version":3})",
       "PUT", "/api/v1/vault", "application/json; charset=utf-8",
       R"({"salt":"SALT","kdf":{"alg":"argon2id","iterations":3,"memoryKiB":65536,"parallelism":1},"wrappedKey":"WRAP","baseVersion":2})"},
      {"removeDevice", [](NotesApi& api) { test::awaitTask(api.removeDevice("d2")); }, "", "DELETE",
       "/api/v1/devices/d2", "", ""},
      {"createHandover", [](NotesApi& api) { test::awaitTask(api.createHandover("COMMIT")); }, R"({"requestId":"r1"})",
       "POST", "/api/v1/handover", "application/json; charset=utf-8", R"({"commitment":"COMMIT"})"},
      {"answerHandover", [](NotesApi& api) { test::awaitTask(api.answerHandover("r1", "APK", "AN")); }, "", "POST",
       "/api/v1/handover/r1/answer", "application/json; charset=utf-8",
       R"({"approverPublicKey":"APK","approverNonce":"AN"})"},
      {"revealHandover", [](NotesApi& api) { test::awaitTask(api.revealHandover("r1", "RN")); }, "", "POST",
       "/api/v1/handover/r1/reveal", "application/json; charset=utf-8", R"({"requesterNonce":"RN"})"},
      {"approveHandover", [](NotesApi& api) { test::awaitTask(api.approveHandover("r1", "WK")); }, "", "POST",
       "/api/v1/handover/r1/approve", "application/json; charset=utf-8", R"({"wrappedKey":"WK"})"},
      {"denyHandover", [](NotesApi& api) { test::awaitTask(api.denyHandover("r1")); }, "", "POST",
       "/api/v1/handover/r1/deny", "application/json; charset=utf-8", "{}"},
      {"pendingHandovers", [](NotesApi& api) { test::awaitTask(api.pendingHandovers()); }, "[]", "GET",
       "/api/v1/handover/pending", "", ""},
  };
}

TEST_F(NotesApiTest, EachEndpointSendsItsMethodPathAndBodyAtTheRootOfTheHost) {
  for (const RequestCase& c : requestCases()) {
    SCOPED_TRACE(c.name);
    // A row without an answer gets 204, which shows that the call is content without a body; the
    // others get their JSON with 200.
    serve(c.answer.isEmpty() ? FakeHttpServer::response(204, "")
                             : FakeHttpServer::response(200, c.answer, "application/json"));
    c.call(*api_);
    const FakeRequest& sent = lastRequest();
    EXPECT_EQ(sent.method, c.method);
    EXPECT_EQ(sent.target, c.target);
    EXPECT_EQ(sent.headers.value("accept"), "application/json");
    EXPECT_FALSE(sent.headers.contains("authorization"));
    // value() yields an empty array for a missing header, so a row with an empty contentType
    // passes when the request sent none.
    EXPECT_EQ(sent.headers.value("content-type"), c.contentType);
    EXPECT_EQ(sent.body, c.body);
  }
}

TEST_F(NotesApiTest, TokenGoesOutAsBearerHeaderReadWhenTheRequestIsBuilt) {
  serve(FakeHttpServer::response(204, ""));
  api_->setToken(QStringLiteral("tok-1"));
  // The call is made while the token is set, and the token is cleared before the task is awaited.
  // The request must still carry tok-1, so a sign-out can drop the token at once without losing
  // its own authorization.
  auto first = api_->signOut();
  api_->setToken(std::nullopt);
  test::awaitTask(std::move(first));
  EXPECT_EQ(lastRequest().headers.value("authorization"), "Bearer tok-1");
  // With no token the header must be absent altogether, not sent as an empty Bearer.
  test::awaitTask(api_->signOut());
  EXPECT_FALSE(lastRequest().headers.contains("authorization"));
}

// ---- responses ------------------------------------------------------------------------------------------

TEST_F(NotesApiTest, RecordsAreBuiltFromTheirJson) {
  serve(FakeHttpServer::response(
      200,
      R"({"items":[)" + kItem +
          R"(,{"id":"i2","kind":"task","rev":4,"ciphertext":null,"deleted":true,"extra":1}],"rev":4,"more":true})"));
  // The second item carries an unknown field, which must be ignored, and a null ciphertext, which
  // must become an empty optional rather than an empty string.
  const PullResult page = test::awaitTask(api_->pull(0));
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[0].id, "i1");
  EXPECT_EQ(page.items[0].ciphertext, QStringLiteral("AAAA"));
  EXPECT_FALSE(page.items[1].ciphertext.has_value());
  EXPECT_TRUE(page.items[1].deleted);
  EXPECT_EQ(page.rev, 4);
  EXPECT_TRUE(page.more);

  // A result whose "ok" is missing or false is a rejection and carries the server copy.
  serve(FakeHttpServer::response(200, R"({"results":[{"ok":true,"id":"a","rev":7},{"ok":false,"id":"b","current":)" +
                                          kItem + R"(},{"id":"c","current":)" + kItem + "}]}"));
  // The pushed list is empty because outcomes are built from the answer alone: three results give
  // three outcomes.
  const auto outcomes = test::awaitTask(api_->push(Json::array()));
  ASSERT_EQ(outcomes.size(), 3u);
  EXPECT_TRUE(outcomes[0].accepted());
  EXPECT_EQ(outcomes[0].rev, 7);
  EXPECT_FALSE(outcomes[1].accepted());
  EXPECT_EQ(outcomes[1].current->rev, 3);
  EXPECT_FALSE(outcomes[2].accepted());

  serve(FakeHttpServer::response(
      200, R"([{"id":"d","name":"Desk","platform":"windows","createdAt":"2025-03-14T08:05:07.123Z",)"
           R"("lastSeenAt":"2025-03-14T08:05:07.123456Z","current":true,"hasKey":false}])"));
  const auto devices = test::awaitTask(api_->devices());
  ASSERT_EQ(devices.size(), 1u);
  ASSERT_TRUE(devices[0].lastSeenAt.has_value());
  // The answer has microseconds, and .123456 must come out as .123. The value is held in local
  // time, so it is turned back to UTC here to keep the expected text independent of the machine's
  // time zone.
  EXPECT_EQ(devices[0].lastSeenAt->toUTC().toString(Qt::ISODateWithMs), "2025-03-14T08:05:07.123Z");
  EXPECT_EQ(devices[0].lastSeenAt->timeSpec(), Qt::LocalTime);
  EXPECT_TRUE(devices[0].current);
}

// The code of the ApiException a call fails with; anything else (no failure, another exception type) is named.
template <typename Call> std::string failureCode(Call call) {
  // Returns text in all cases, so a failed comparison shows what really happened. If awaitTask
  // itself gives up, for example, the result is "other exception: awaitTask: the task did not
  // finish in time" instead of a code.
  try {
    call();
    return "no failure";
  } catch (const ApiException& e) {
    return e.code().toStdString();
  } catch (const std::exception& e) {
    return std::string("other exception: ") + e.what();
  }
}

TEST_F(NotesApiTest, SuccessBodiesOfTheWrongShapeFailAsBadResponse) {
  // Each body breaks one rule of a pull page. A number in quotes is not converted, and a missing
  // "more" is not taken as false. The invalid UTF-8 sits in an extra field that would otherwise be
  // ignored, so only the encoding can make that row fail.
  const std::vector<std::pair<const char*, QByteArray>> cases = {
      {"rev is text", R"({"items":[],"rev":"5","more":false})"},
      {"more missing", R"({"items":[],"rev":5})"},
      {"items not a list", R"({"items":{},"rev":5,"more":false})"},
      {"item kind not text",
       R"({"items":[{"id":"x","kind":1,"rev":1,"ciphertext":null,"deleted":false}],"rev":1,"more":false})"},
      {"not an object", "[1,2]"},
      {"not JSON", "<html>ok</html>"},
      {"not UTF-8", "{\"items\":[],\"rev\":1,\"more\":false,\"x\":\"\xff\xfe\"}"},
      {"empty body", ""},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    // The empty case is sent as 204: a success status does not help a call that needs a page to
    // return.
    serve(body.isEmpty() ? FakeHttpServer::response(204, "") : FakeHttpServer::response(200, body));
    EXPECT_EQ(failureCode([&] { test::awaitTask(api_->pull(0)); }), "BAD_RESPONSE");
  }
  // A rejection without "current" is malformed, because the caller needs the server copy to settle
  // the conflict.
  serve(FakeHttpServer::response(200, R"({"results":[{"ok":false,"id":"b"}]})"));
  EXPECT_EQ(failureCode([&] { test::awaitTask(api_->push(Json::array())); }), "BAD_RESPONSE");
}

// One error answer and the exception it must become; code and message are the expected values, not
// what was sent.
struct ErrorCase {
  const char* name;
  int status;
  QByteArray body;
  QByteArray contentType;
  QString code;
  QString message;
};

TEST_F(NotesApiTest, ErrorAnswersBecomeApiExceptionWithCodeMessageAndStatus) {
  // Code and message fall back separately. With a code but no usable message, BAD_REQUEST is kept
  // and the text becomes "HTTP 400"; with no error object at all, the code is INTERNAL and the
  // text is built from the status.
  const std::vector<ErrorCase> cases = {
      {"html 500", 500, "<html><body>Internal Server Error</body></html>", "text/html", "INTERNAL", "HTTP 500"},
      {"error object", 409, R"({"error":{"code":"VERSION_CONFLICT","message":"stale"}})", "application/json",
       "VERSION_CONFLICT", "stale"},
      {"code only", 400, R"({"error":{"code":"BAD_REQUEST"}})", "application/json", "BAD_REQUEST", "HTTP 400"},
      {"message of wrong type", 422, R"({"error":{"code":"X","message":5}})", "application/json", "X", "HTTP 422"},
      {"error not an object", 503, R"({"error":"down"})", "application/json", "INTERNAL", "HTTP 503"},
      {"json list", 502, "[]", "application/json", "INTERNAL", "HTTP 502"},
      {"empty", 404, "", "application/json", "INTERNAL", "HTTP 404"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    serve(FakeHttpServer::response(c.status, c.body, c.contentType));
    try {
      test::awaitTask(api_->devices());
      ADD_FAILURE() << "no exception";
    } catch (const ApiException& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.message(), c.message);
      EXPECT_EQ(e.status(), c.status);
      EXPECT_FALSE(e.isNetwork());
    }
  }
  // The message holds a literal %1 on purpose: if the text were put together by chained arg()
  // calls, a later value could replace it. It must come through unchanged.
  const ApiException sample(QStringLiteral("INTERNAL"), QStringLiteral("HTTP 500 %1"), 500);
  EXPECT_FALSE(sample.retryAfter().has_value());
  EXPECT_EQ(sample.toString(), "ApiException(INTERNAL, 500): HTTP 500 %1");
  EXPECT_STREQ(sample.what(), "ApiException(INTERNAL, 500): HTTP 500 %1");
}

TEST_F(NotesApiTest, ARefusalForNowCarriesTheWaitItAsksFor) {
  struct Case {
    const char* name;
    int status;
    QByteArray retryAfter; // empty: no header
    std::optional<std::chrono::seconds> expected;
  };
  // Padding around the number is accepted, so " 120 " means 120 seconds, and 999999 is cut to the
  // longest wait. A date is not worked out: this one is long past, yet it gives the longest wait
  // and not zero.
  const std::vector<Case> cases = {
      {"seconds", 503, "7", std::chrono::seconds(7)},
      {"too many requests", 429, " 120 ", std::chrono::seconds(120)},
      {"past the longest wait", 503, "999999", NotesApi::kLongestRetryAfter},
      {"a date", 503, "Wed, 21 Oct 2015 07:28:00 GMT", NotesApi::kLongestRetryAfter},
      {"none", 503, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<QPair<QByteArray, QByteArray>> headers;
    // The header is left out for the last row instead of being sent empty, so that row covers a
    // true absence and expects no wait.
    if (!c.retryAfter.isEmpty()) headers.append({"Retry-After", c.retryAfter});
    serve(FakeHttpServer::response(c.status, R"({"error":{"code":"BUSY","message":"later"}})", "application/json",
                                   headers));
    try {
      test::awaitTask(api_->devices());
      ADD_FAILURE() << "no exception";
    } catch (const ApiException& e) {
      EXPECT_EQ(e.status(), c.status);
      EXPECT_EQ(e.retryAfter(), c.expected);
    }
  }
}

TEST_F(NotesApiTest, VaultNotFoundIsNothingButOther404sRaise) {
  // The error code decides, not the status: both answers are 404, but only VAULT_NOT_FOUND becomes
  // an empty optional.
  serve(FakeHttpServer::response(404, R"({"error":{"code":"VAULT_NOT_FOUND","message":"none"}})"));
  EXPECT_FALSE(test::awaitTask(api_->vault()).has_value());
  serve(FakeHttpServer::response(404, R"({"error":{"code":"NOT_FOUND","message":"none"}})"));
  EXPECT_THROW(test::awaitTask(api_->vault()), ApiException);
}

TEST_F(NotesApiTest, UnauthorizedCallsBackOncePerRequestExceptForTheSignInExchange) {
  serve(FakeHttpServer::response(401, R"({"error":{"code":"UNAUTHORIZED","message":"no"}})"));
  int calls = 0;
  // The callback holds a reference to a local, while api_ lives until the fixture is destroyed; no
  // request may run after this test body ends.
  api_->setOnUnauthorized([&calls] { ++calls; });
  EXPECT_THROW(test::awaitTask(api_->pull(0)), ApiException);
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(test::awaitTask(api_->devices()), ApiException);
  EXPECT_EQ(calls, 2);
  try {
    test::awaitTask(api_->authWithVelmoId("Desk", "id", "pk", "linux"));
    ADD_FAILURE() << "no exception";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.status(), 401);
    EXPECT_EQ(e.code(), "UNAUTHORIZED");
  }
  // Still 2 after three 401 answers: the failed sign-in exchange raised its exception without
  // reporting an expired session.
  EXPECT_EQ(calls, 2);
}

// ---- transport ------------------------------------------------------------------------------------------

TEST_F(NotesApiTest, TransportFailuresAreNetworkWithStatusZero) {
  // Stalled: the request is read but never answered.
  server_ = std::make_unique<FakeHttpServer>([](const FakeRequest&) { return std::nullopt; });
  api_ = std::make_unique<NotesApi>(server_->url());
  // Far below awaitTask's own 60 seconds, so the client's limit ends the call. If it did not,
  // awaitTask would throw a different exception type, which the handler below does not catch.
  api_->setResponseStartLimit(std::chrono::milliseconds(150));
  try {
    test::awaitTask(api_->pull(0));
    ADD_FAILURE() << "no exception";
  } catch (const ApiException& e) {
    EXPECT_TRUE(e.isNetwork());
    EXPECT_EQ(e.message(), "timeout");
    EXPECT_EQ(e.status(), 0);
  }

  // Refused: nobody listens on the port any more.
  quint16 port = 0;
  {
    QTcpServer probe;
    // Port 0 lets the system choose a free port. The probe closes at the end of the block, which
    // leaves a port number that was just valid but has no listener.
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
  }
  NotesApi refused(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
  try {
    test::awaitTask(refused.pull(0));
    ADD_FAILURE() << "no exception";
  } catch (const ApiException& e) {
    EXPECT_EQ(e.code(), "NETWORK");
    // The wording of a refused connection comes from below the client, so only its presence is
    // checked.
    EXPECT_FALSE(e.message().isEmpty());
    EXPECT_EQ(e.status(), 0);
  }
}

TEST_F(NotesApiTest, ABodyThatStallsAfterItsHeadersTimesOut) {
  // The status, the headers and the start of the body arrive; the rest never does.
  server_ = std::make_unique<FakeHttpServer>([](const FakeRequest&) -> std::optional<QByteArray> {
    // Promises 100 bytes and delivers 10, so the client goes on waiting for the other 90.
    return QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"items\":[");
  });
  api_ = std::make_unique<NotesApi>(server_->url());
  // The headers have already arrived, so the wait for the start of the response is over; it is the
  // limit on silence between reads that must end this call.
  api_->setReadIdleLimit(std::chrono::milliseconds(200));
  try {
    test::awaitTask(api_->pull(0), std::chrono::seconds(10));
    ADD_FAILURE() << "no exception";
  } catch (const ApiException& e) {
    EXPECT_TRUE(e.isNetwork());
    EXPECT_EQ(e.message(), "timeout");
  }
}

TEST_F(NotesApiTest, AnswersOverTheirCapAreCutOff) {
  // Sends a single body byte after announcing the length. The client has to refuse on the header
  // alone; if it waited for the body, it would end in a network timeout and not in
  // RESPONSE_TOO_LARGE.
  const auto declared = [](qint64 length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           QByteArray::number(length) + "\r\n\r\n{";
  };
  // Chunked, so the size shows only as the bytes arrive.
  QByteArray streamed = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
  const QByteArray chunk(1024 * 1024, ' ');
  // The bound is inclusive so that the total always passes the cap: with a cap of 4 MiB, say, sent
  // takes the values 0 to 4 MiB and five chunks are added. The closing zero-length chunk is left
  // out, so the body never ends normally.
  for (qint64 sent = 0; sent <= NotesApi::kMaxJsonResponseBytes; sent += chunk.size())
    streamed += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";

  struct Case {
    const char* name;
    QByteArray answer;
    std::function<void(NotesApi&)> call;
  };
  const std::vector<Case> cases = {
      {"pull page declared over the cap", declared(NotesApi::kMaxJsonResponseBytes + 1),
       [](NotesApi& api) { test::awaitTask(api.pull(0)); }},
      {"pull page streaming past the cap", streamed, [](NotesApi& api) { test::awaitTask(api.pull(0)); }},
      {"blob declared over the cap", declared(NotesApi::kMaxBlobResponseBytes + 1),
       [](NotesApi& api) { test::awaitTask(api.getBlob("b1")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    serve(c.answer);
    try {
      c.call(*api_);
      ADD_FAILURE() << "no exception";
    } catch (const ApiException& e) {
      EXPECT_EQ(e.code(), "RESPONSE_TOO_LARGE");
      EXPECT_FALSE(e.isNetwork());
    }
  }
}

TEST_F(NotesApiTest, SequentialCallsShareOneKeptAliveConnection) {
  serve(FakeHttpServer::response(200, "[]"));
  // Each call is awaited before the next starts, so the connection is idle again and can be
  // reused; calls running side by side could need more than one.
  for (int i = 0; i < 3; ++i)
    test::awaitTask(api_->pendingHandovers());
  EXPECT_EQ(server_->requests().size(), 3u);
  EXPECT_EQ(server_->connections(), 1);
}

TEST_F(NotesApiTest, RedirectsAreFollowedUpToFive) {
  for (const int hops : {5, 6}) {
    SCOPED_TRACE(hops);
    // "/hop/N" redirects to "/hop/N+1" until `hops` redirects have been made; decided by path, not by request
    // count, because the client may resend a request on a fresh connection.
    server_ = std::make_unique<FakeHttpServer>([hops](const FakeRequest& request) -> std::optional<QByteArray> {
      // The first request goes to the API path and counts as hop 0. With hops at 5 the chain runs
      // from there through /hop/1 to /hop/5, which answers 200 after five redirects; with 6, a
      // sixth redirect is needed and the call must fail.
      const int hop = request.target.startsWith("/hop/") ? request.target.mid(5).toInt() : 0;
      if (hop < hops)
        return FakeHttpServer::response(302, "", "", {{"Location", "/hop/" + QByteArray::number(hop + 1)}});
      return FakeHttpServer::response(200, "[]");
    });
    api_ = std::make_unique<NotesApi>(server_->url());
    if (hops <= NotesApi::kMaxRedirects) {
      EXPECT_TRUE(test::awaitTask(api_->pendingHandovers()).empty());
    } else {
      EXPECT_THROW(test::awaitTask(api_->pendingHandovers()), ApiException);
    }
  }
}

TEST_F(NotesApiTest, RedirectToAnotherOriginIsNotFollowedSoTheTokenStaysHome) {
  // Has the same host as the first server but another port, which makes it another origin. It
  // would answer with a valid list, so following the redirect would make the call succeed and the
  // test fail.
  FakeHttpServer elsewhere([](const FakeRequest&) { return FakeHttpServer::response(200, "[]"); });
  const QByteArray target = elsewhere.url(QStringLiteral("/api/v1/handover/pending")).toEncoded();
  serve(FakeHttpServer::response(302, "", "", {{"Location", target}}));
  api_->setToken(QStringLiteral("secret-token"));
  EXPECT_THROW(test::awaitTask(api_->pendingHandovers()), ApiException);
  // No request at all may arrive there, not even one without the token.
  EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(NotesApiWsUri, SchemeFollowsTheBaseAndPathIsTheLiveChannel) {
  // http becomes ws and https becomes wss. The port and the query are kept, while a path in the
  // base is replaced: /base/path?x=1 turns into /api/v1/ws?x=1.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"http://127.0.0.1:8787", "ws://127.0.0.1:8787/api/v1/ws"},
      {"https://notes.example.com/base/path?x=1", "wss://notes.example.com/api/v1/ws?x=1"},
      {"https://notes.example.com:8443", "wss://notes.example.com:8443/api/v1/ws"},
  };
  // This test does not use the fixture, so it has to create the application object itself before
  // building a client.
  test::ensureQtApp();
  for (const auto& [base, expected] : cases) {
    EXPECT_EQ(NotesApi(QUrl(QString::fromLatin1(base))).wsUri().toString(), QString::fromLatin1(expected));
  }
}

} // namespace
} // namespace velmo
