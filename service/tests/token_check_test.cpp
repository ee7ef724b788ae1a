// Id-token verification, the strict Base64 forms and the JSON text written, without a running service.
#include "codec.h"
#include "json_text.h"
#include "jwks_key_set.h"
#include "signing_key.h"

#include <boost/json.hpp>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmo::service {
namespace {

namespace json = boost::json;

TEST(Base64, decodingIsStrict) {
  // url selects the URL-safe decoder, and an empty optional means the text must be refused. That
  // differs from an empty string, which is the valid result of decoding "".
  struct Case {
    const char* text;
    bool url;
    std::optional<std::string> bytes;
  };
  // "Zg==" carries the 12 bits 011001 100000: eight make "f" and the last four are zero. "Zh=="
  // ends in 0001 instead, so accepting it would give one value two spellings. The URL form takes
  // "Zg" with or without padding, the standard form only with it.
  const std::vector<Case> cases = {
      {"", false, ""},
      {"Zg==", false, "f"},
      {"Zm8=", false, "fo"},
      {"Zm9v", false, "foo"},
      {"Zg", false, std::nullopt},
      {"Zg=", false, std::nullopt},
      {"Z===", false, std::nullopt},
      {"Zh==", false, std::nullopt}, // stray low bits
      {"Zm9v!", false, std::nullopt},
      {"Zm-_", false, std::nullopt},
      {"Zm-_", true, std::string("f\x6f\xbf", 3)},
      {"Zg", true, "f"},
      {"Zg==", true, "f"},
      {"Z", true, std::nullopt},
      {"Zm+/", true, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = c.url ? codec::base64UrlDecode(c.text) : codec::base64Decode(c.text);
    EXPECT_EQ(got, c.bytes) << c.text << (c.url ? " (url)" : "");
    if (!c.url) {
      EXPECT_EQ(codec::isBase64(c.text), c.bytes.has_value()) << c.text;
    }
    if (c.bytes) {
      // Bytes are compared rather than text, because "Zg" and "Zg==" both decode to "f" in the URL
      // form and re-encoding can give back only one of them.
      const auto again = c.url ? codec::base64UrlDecode(codec::base64UrlEncode(*c.bytes))
                               : codec::base64Decode(codec::base64Encode(*c.bytes));
      EXPECT_EQ(again, c.bytes);
    }
  }
}

TEST(JsonText, illFormedUtf8IsWrittenAsReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD"; // U+FFFD
  struct Case {
    const char* name;
    std::string text;
    std::string written;
  };
  // A cut-off sequence that was valid so far becomes one replacement: E2 82 followed by "a" gives
  // one, then the "a". Where the second byte already rules the sequence out, as in E0 80 AF, each
  // byte is replaced separately, giving three.
  const std::vector<Case> cases = {
      {"well-formed", "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80", "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"stray continuation byte",
       "a\x80"
       "b",
       "a" + r + "b"},
      {"invalid lead bytes", "\xC0\xC1\xF5\xFF", r + r + r + r},
      {"overlong form", "\xE0\x80\xAF", r + r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"sequence cut short, next byte kept",
       "\xE2\x82"
       "a",
       r + "a"},
      {"sequence cut short by another lead", "\xE2\xC3\xA9", r + "\xC3\xA9"},
      {"sequence cut short at the end", "ab\xF0\x9F\x98", "ab" + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(codec::toValidUtf8(c.text), c.written) << c.name;
    // As a JSON string the text stays readable by a strict parser.
    const std::string text = toJson(json::value(c.text));
    boost::system::error_code ec;
    // The error code overload does not throw, so a failure is reported with the name of its case.
    const auto parsed = json::parse(text, ec);
    ASSERT_FALSE(ec) << c.name;
    EXPECT_EQ(parsed.as_string(), c.written) << c.name;
  }
  // Escapes and key order are those of every answer the service writes.
  EXPECT_EQ(errorJson("BAD_REQUEST", "say \"hi\"\n"), R"({"error":{"code":"BAD_REQUEST","message":"say \"hi\"\n"}})");
}

class IdTokenCheck : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("velmo-key-" + codec::base64UrlEncode(codec::randomBytes(6)));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Signs the encoded header and claims joined by a dot, as a compact JWT requires. Without a
  // header it names RS256 and the signer's own key id. A header passed in is used unchanged and
  // the signature is still RS256, which lets a case claim another key or algorithm.
  std::string sign(const SigningKey& key, const json::value& claims, json::value header = {}) const {
    if (header.is_null()) header = {{"alg", "RS256"}, {"kid", key.keyId()}};
    const std::string input =
        codec::base64UrlEncode(json::serialize(header)) + "." + codec::base64UrlEncode(json::serialize(claims));
    return input + "." + codec::base64UrlEncode(key.signRs256(input));
  }

  std::filesystem::path dir;
};

TEST_F(IdTokenCheck, keyIsKeptPrivateAndReused) {
  const auto file = dir / "key.pem";
  const auto first = SigningKey::loadOrCreate(file);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits, leaving read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(SigningKey::loadOrCreate(file).keyId(), first.keyId());
}

TEST_F(IdTokenCheck, onlyWellSignedCurrentTokensForThisAudienceAndIssuerPass) {
  const auto key = SigningKey::loadOrCreate(dir / "key.pem");
  const auto other = SigningKey::loadOrCreate(dir / "other.pem");
  JwksKeySet keys;
  // Only the first key is published to the set. The other one stays unknown, so its tokens must
  // fail whichever key id they carry.
  ASSERT_EQ(keys.replace({{"keys", json::array{key.publicJwk()}}}), 1u);
  const std::string iss = "http://127.0.0.1:1/oidc";
  // The time is fixed and handed to verify(), so the expiry cases do not depend on the clock.
  const std::int64_t now = 1'800'000'000;
  const json::object good = {{"iss", iss}, {"sub", "u1"},      {"aud", "velmonotes"},
                             {"iat", now}, {"exp", now + 600}, {"name", "U"}};
  // Copies the good claims and changes one, so a refusal can be traced to that claim.
  auto with = [&](const char* k, const json::value& v) {
    json::object c = good;
    c[k] = v;
    return c;
  };
  // The trailing dot leaves an empty third part. The token therefore has the right shape and must
  // fail on its signature, while "a.b" is malformed.
  const std::string bare = codec::base64UrlEncode(json::serialize(json::object{{"alg", "none"}})) + "." +
                           codec::base64UrlEncode(json::serialize(good)) + ".";

  struct Case {
    const char* name;
    std::string token;
    std::optional<IdTokenError> error;
  };
  // A token 30 seconds past its expiry still passes and one 120 seconds past does not, so the
  // tolerance lies between. With the published key id on a token from the other key, the lookup
  // succeeds and the signature decides; with its own id, the lookup already fails.
  const std::vector<Case> cases = {
      {"valid", sign(key, good), std::nullopt},
      {"audience in a list", sign(key, with("aud", json::array{"x", "velmonotes"})), std::nullopt},
      {"within clock skew", sign(key, with("exp", now - 30)), std::nullopt},
      {"wrong issuer", sign(key, with("iss", json::value(iss + "/"))), IdTokenError::wrongIssuer},
      {"wrong audience", sign(key, with("aud", "velmo")), IdTokenError::wrongAudience},
      {"no audience",
       sign(key,
            [&] {
              json::object c = good;
              c.erase("aud");
              return c;
            }()),
       IdTokenError::wrongAudience},
      {"expired", sign(key, with("exp", now - 120)), IdTokenError::expired},
      {"no expiry",
       sign(key,
            [&] {
              json::object c = good;
              c.erase("exp");
              return c;
            }()),
       IdTokenError::expired},
      {"other key, same kid", sign(other, good, {{"alg", "RS256"}, {"kid", key.keyId()}}), IdTokenError::badSignature},
      {"unknown kid", sign(other, good), IdTokenError::unknownKey},
      {"HS256 header", sign(key, good, {{"alg", "HS256"}, {"kid", key.keyId()}}), IdTokenError::badSignature},
      {"unsigned", bare, IdTokenError::badSignature},
      {"two parts", "a.b", IdTokenError::malformed},
  };
  for (const auto& c : cases) {
    const auto result = keys.verify(c.token, iss, "velmonotes", now);
    if (!c.error) {
      // Asserted, because std::get would throw on the wrong alternative and end the whole test
      // without the case name.
      ASSERT_TRUE(std::holds_alternative<IdTokenClaims>(result)) << c.name;
      EXPECT_EQ(std::get<IdTokenClaims>(result).sub, "u1");
      EXPECT_EQ(std::get<IdTokenClaims>(result).name, "U");
    } else {
      ASSERT_TRUE(std::holds_alternative<IdTokenError>(result)) << c.name;
      EXPECT_EQ(std::get<IdTokenError>(result), *c.error) << c.name;
    }
  }
}

} // namespace
} // namespace velmo::service
