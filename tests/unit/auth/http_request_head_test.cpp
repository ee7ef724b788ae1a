/*
 * Tests the parser that splits received bytes into an HTTP request head, and the codec for
 * form-encoded name and value pairs. A table feeds byte strings to HttpRequestHead::parse and
 * checks the state first, then the parsed fields of complete heads. A separate test covers
 * headers, head size and body length, which a reader needs to find where the body starts and ends.
 * The form tests encode a list, decode it back, and read loosely written queries.
 */
#include "core/auth/form_query.h"
#include "core/auth/http_request_head.h"

#include <gtest/gtest.h>
#include <optional>

namespace velmo {
namespace {

using State = HttpRequestHead::State;

// Rows that expect incomplete or malformed leave method, target and path empty, because the test
// compares them only for a complete head.
struct HeadCase {
  const char* name;
  QByteArray received;
  State state;
  QByteArray method;
  QByteArray target;
  QByteArray path;
};

class HttpRequestHeadTest : public testing::TestWithParam<HeadCase> {};

TEST_P(HttpRequestHeadTest, Parses) {
  const HeadCase& c = GetParam();
  const HttpRequestHead head = HttpRequestHead::parse(c.received);
  EXPECT_EQ(head.state, c.state);
  if (c.state == State::complete) {
    EXPECT_EQ(head.method, c.method);
    EXPECT_EQ(head.target, c.target);
    EXPECT_EQ(head.path(), c.path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpRequestHeadTest,
    testing::Values(
        HeadCase{"browser", "GET /callback?code=a&state=b HTTP/1.1\r\nHost: 127.0.0.1:5\r\nAccept: */*\r\n\r\n",
                 State::complete, "GET", "/callback?code=a&state=b", "/callback"},
        HeadCase{"bare_lf_and_leading_blank_line", "\r\nGET /callback HTTP/1.0\nHost: x\n\n", State::complete, "GET",
                 "/callback", "/callback"},
        HeadCase{"repeated_spaces", "GET  /favicon.ico   HTTP/1.1\r\n\r\n", State::complete, "GET", "/favicon.ico",
                 "/favicon.ico"},
        HeadCase{"absolute_form", "GET http://127.0.0.1:9/callback?x=1 HTTP/1.1\r\n\r\n", State::complete, "GET",
                 "/callback?x=1", "/callback"},
        HeadCase{"absolute_form_without_path", "GET http://127.0.0.1:9?x=1 HTTP/1.1\r\n\r\n", State::complete, "GET",
                 "/?x=1", "/"},
        HeadCase{"fragment_is_not_path", "GET /callback#top HTTP/1.1\r\n\r\n", State::complete, "GET", "/callback#top",
                 "/callback"},
        HeadCase{"body_after_head_ignored", "POST /callback HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", State::complete,
                 "POST", "/callback", "/callback"},
        HeadCase{"half_a_head", "GET /callback HTTP/1.1\r\nHost: x\r\n", State::incomplete, {}, {}, {}},
        HeadCase{"nothing_yet", "", State::incomplete, {}, {}, {}},
        HeadCase{"not_http", "hello there\r\n\r\n", State::malformed, {}, {}, {}},
        HeadCase{"no_version", "GET /callback\r\n\r\n", State::malformed, {}, {}, {}},
        HeadCase{"http2_preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", State::malformed, {}, {}, {}},
        HeadCase{"header_without_colon", "GET / HTTP/1.1\r\nbroken header\r\n\r\n", State::malformed, {}, {}, {}},
        HeadCase{"relative_target", "GET callback HTTP/1.1\r\n\r\n", State::malformed, {}, {}, {}},
        HeadCase{"binary_method", QByteArray("\x16\x03\x01 / HTTP/1.1\r\n\r\n"), State::malformed, {}, {}, {}},
        HeadCase{
            "endless_head", "GET /" + QByteArray(HttpRequestHead::kMaxSize + 1, 'a'), State::malformed, {}, {}, {}}),
    [](const testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

// A space becomes +, and a literal + becomes %2B so that the two stay apart. Non-ASCII text is
// escaped byte by byte as UTF-8, so ü gives %C3%BC.
TEST(FormQueryTest, EncodesLikeAFormAndKeepsOrder) {
  const FormFields fields{{QStringLiteral("redirect_uri"), QStringLiteral("http://127.0.0.1:4711/callback")},
                          {QStringLiteral("scope"), QStringLiteral("openid profile")},
                          {QStringLiteral("a"), QStringLiteral("-._~*+&=ü")}};
  const QByteArray encoded = formEncode(fields);
  EXPECT_EQ(encoded,
            "redirect_uri=http%3A%2F%2F127.0.0.1%3A4711%2Fcallback&scope=openid+profile&a=-._~%2A%2B%26%3D%C3%BC");
  EXPECT_EQ(formDecode(QString::fromLatin1(encoded)), fields);
}

TEST(HttpRequestHeadTest, ReadsHeadersSizeAndBodyLength) {
  struct Case {
    const char* name;
    QByteArray received;
    qsizetype size;
    std::optional<qsizetype> contentLength;
  };
  const QByteArray crlf = "POST /token HTTP/1.1\r\nContent-Type:  text/plain \r\nCONTENT-LENGTH: 5\r\n\r\nhello";
  // size counts from the first received byte, skipped empty lines included: 2 + 15 + 8 + 1 = 26 in
  // the second row. A head without Content-Length reports 0, while 5x gives nullopt and still
  // leaves the head complete.
  for (const Case& c :
       {Case{"crlf", crlf, crlf.size() - 5, 5},
        Case{"bare lf after empty lines", "\r\nGET / HTTP/1.1\nHost: x\n\nrest", 26, 0},
        Case{"length not a number", "POST / HTTP/1.1\r\nContent-Length: 5x\r\n\r\n", 39, std::nullopt}}) {
    SCOPED_TRACE(c.name);
    const HttpRequestHead head = HttpRequestHead::parse(c.received);
    ASSERT_EQ(head.state, State::complete);
    EXPECT_EQ(head.size, c.size);
    EXPECT_EQ(head.contentLength(), c.contentLength);
  }
  const HttpRequestHead head = HttpRequestHead::parse(crlf);
  EXPECT_EQ(head.version, "HTTP/1.1");
  // Header names are stored in lower case and values lose their surrounding spaces, whatever the
  // sender wrote.
  EXPECT_EQ(head.headers.value("content-type"), "text/plain");
  EXPECT_EQ(head.headers.value("content-length"), "5");
}

TEST(FormQueryTest, DecodesLooseQueries) {
  // The first of two equal names wins, a name without = has an empty value, and an absent name
  // gives nullopt.
  const FormFields fields = formDecode(u"error=access_denied&&flag&error_description=User+said%20no&error=second");
  EXPECT_EQ(formValue(fields, QStringLiteral("error")), QStringLiteral("access_denied"));
  EXPECT_EQ(formValue(fields, QStringLiteral("flag")), QString());
  EXPECT_EQ(formValue(fields, QStringLiteral("error_description")), QStringLiteral("User said no"));
  EXPECT_EQ(formValue(fields, QStringLiteral("code")), std::nullopt);
}

} // namespace
} // namespace velmo
