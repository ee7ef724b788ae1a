// Id-token verification and the strict Base64 forms, without a running service.
#include "codec.h"
#include "jwks_key_set.h"
#include "signing_key.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace velmo::service {
namespace {

using nlohmann::json;

TEST(Base64, decodingIsStrict) {
  struct Case {
    const char* text;
    bool url;
    std::optional<std::string> bytes;
  };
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
      const auto again = c.url ? codec::base64UrlDecode(codec::base64UrlEncode(*c.bytes))
                               : codec::base64Decode(codec::base64Encode(*c.bytes));
      EXPECT_EQ(again, c.bytes);
    }
  }
}

class IdTokenCheck : public ::testing::Test {
protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("velmo-key-" + codec::base64UrlEncode(codec::randomBytes(6)));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string sign(const SigningKey& key, const json& claims, json header = {}) const {
    if (header.is_null()) header = {{"alg", "RS256"}, {"kid", key.keyId()}};
    const std::string input = codec::base64UrlEncode(header.dump()) + "." + codec::base64UrlEncode(claims.dump());
    return input + "." + codec::base64UrlEncode(key.signRs256(input));
  }

  std::filesystem::path dir;
};

TEST_F(IdTokenCheck, keyIsKeptPrivateAndReused) {
  const auto file = dir / "key.pem";
  const auto first = SigningKey::loadOrCreate(file);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(SigningKey::loadOrCreate(file).keyId(), first.keyId());
}

TEST_F(IdTokenCheck, onlyWellSignedCurrentTokensForThisAudienceAndIssuerPass) {
  const auto key = SigningKey::loadOrCreate(dir / "key.pem");
  const auto other = SigningKey::loadOrCreate(dir / "other.pem");
  JwksKeySet keys;
  ASSERT_EQ(keys.replace({{"keys", {key.publicJwk()}}}), 1u);
  const std::string iss = "http://127.0.0.1:1/oidc";
  const std::int64_t now = 1'800'000'000;
  const json good = {{"iss", iss}, {"sub", "u1"},      {"aud", "velmonotes"},
                     {"iat", now}, {"exp", now + 600}, {"name", "U"}};
  auto with = [&](const char* k, const json& v) {
    json c = good;
    c[k] = v;
    return c;
  };
  const std::string bare =
      codec::base64UrlEncode(json{{"alg", "none"}}.dump()) + "." + codec::base64UrlEncode(good.dump()) + ".";

  struct Case {
    const char* name;
    std::string token;
    std::optional<IdTokenError> error;
  };
  const std::vector<Case> cases = {
      {"valid", sign(key, good), std::nullopt},
      {"audience in a list", sign(key, with("aud", {"x", "velmonotes"})), std::nullopt},
      {"within clock skew", sign(key, with("exp", now - 30)), std::nullopt},
      {"wrong issuer", sign(key, with("iss", iss + "/")), IdTokenError::wrongIssuer},
      {"wrong audience", sign(key, with("aud", "velmo")), IdTokenError::wrongAudience},
      {"no audience",
       sign(key,
            [&] {
              json c = good;
              c.erase("aud");
              return c;
            }()),
       IdTokenError::wrongAudience},
      {"expired", sign(key, with("exp", now - 120)), IdTokenError::expired},
      {"no expiry",
       sign(key,
            [&] {
              json c = good;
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
