#include "jwks_key_set.h"

#include "codec.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

namespace velmo::service {
namespace {

constexpr std::int64_t kClockSkewSeconds = 60;

std::shared_ptr<EVP_PKEY> rsaPublicKey(const std::string& n, const std::string& e) {
  BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), int(n.size()), nullptr);
  BIGNUM* be = BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), int(e.size()), nullptr);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY_CTX* ctx = nullptr;
  EVP_PKEY* key = nullptr;
  if (bn && be && bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn) == 1 &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be) == 1 && (params = OSSL_PARAM_BLD_to_param(bld)) &&
      (ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) && EVP_PKEY_fromdata_init(ctx) == 1) {
    if (EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) != 1) key = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(bn);
  BN_free(be);
  if (!key) return nullptr;
  return {key, EVP_PKEY_free};
}

bool verifyRs256(EVP_PKEY* key, std::string_view data, const std::string& sig) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

std::optional<nlohmann::json> jsonPart(std::string_view part) {
  auto bytes = codec::base64UrlDecode(part);
  if (!bytes) return std::nullopt;
  auto json = nlohmann::json::parse(*bytes, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

} // namespace

std::size_t JwksKeySet::replace(const nlohmann::json& jwks) {
  std::map<std::string, std::shared_ptr<EVP_PKEY>> keys;
  if (jwks.is_object() && jwks.contains("keys") && jwks["keys"].is_array()) {
    for (const auto& jwk : jwks["keys"]) {
      if (!jwk.is_object() || jwk.value("kty", "") != "RSA") continue;
      if (jwk.contains("use") && jwk["use"] != "sig") continue;
      if (jwk.contains("alg") && jwk["alg"] != "RS256") continue;
      if (!jwk.contains("n") || !jwk["n"].is_string() || !jwk.contains("e") || !jwk["e"].is_string()) continue;
      auto n = codec::base64UrlDecode(jwk["n"].get<std::string>());
      auto e = codec::base64UrlDecode(jwk["e"].get<std::string>());
      if (!n || !e || n->size() < 256) continue; // keys below 2048 bits are not trusted
      if (auto key = rsaPublicKey(*n, *e)) {
        const std::string kid = jwk.contains("kid") && jwk["kid"].is_string() ? jwk["kid"].get<std::string>() : "";
        keys.emplace(kid, std::move(key));
      }
    }
  }
  keys_ = std::move(keys);
  return keys_.size();
}

std::variant<IdTokenClaims, IdTokenError> JwksKeySet::verify(std::string_view token, std::string_view issuer,
                                                             std::string_view audience, std::int64_t nowSeconds) const {
  const auto dot1 = token.find('.');
  const auto dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
    return IdTokenError::malformed;
  const auto header = jsonPart(token.substr(0, dot1));
  const auto payload = jsonPart(token.substr(dot1 + 1, dot2 - dot1 - 1));
  const auto sig = codec::base64UrlDecode(token.substr(dot2 + 1));
  if (!header || !payload || !sig) return IdTokenError::malformed;
  if (header->value("alg", "") != "RS256") return IdTokenError::badSignature;

  std::shared_ptr<EVP_PKEY> key;
  if (header->contains("kid") && (*header)["kid"].is_string()) {
    const auto it = keys_.find((*header)["kid"].get<std::string>());
    if (it != keys_.end()) key = it->second;
  } else if (keys_.size() == 1) {
    key = keys_.begin()->second;
  }
  if (!key) return IdTokenError::unknownKey;
  if (!verifyRs256(key.get(), token.substr(0, dot2), *sig)) return IdTokenError::badSignature;

  const auto& claims = *payload;
  if (!claims.contains("iss") || claims["iss"] != issuer) return IdTokenError::wrongIssuer;
  bool audienceOk = false;
  if (claims.contains("aud")) {
    const auto& aud = claims["aud"];
    if (aud.is_string()) audienceOk = aud == audience;
    if (aud.is_array())
      for (const auto& a : aud)
        audienceOk = audienceOk || (a.is_string() && a == audience);
  }
  if (!audienceOk) return IdTokenError::wrongAudience;
  if (!claims.contains("exp") || !claims["exp"].is_number()) return IdTokenError::expired;
  if (claims["exp"].get<double>() + double(kClockSkewSeconds) <= double(nowSeconds)) return IdTokenError::expired;
  if (claims.contains("nbf") && claims["nbf"].is_number() &&
      claims["nbf"].get<double>() > double(nowSeconds + kClockSkewSeconds))
    return IdTokenError::expired;
  if (!claims.contains("sub") || !claims["sub"].is_string() || claims["sub"].get<std::string>().empty())
    return IdTokenError::malformed;

  IdTokenClaims out;
  out.sub = claims["sub"].get<std::string>();
  if (claims.contains("name") && claims["name"].is_string()) out.name = claims["name"].get<std::string>();
  return out;
}

} // namespace velmo::service
