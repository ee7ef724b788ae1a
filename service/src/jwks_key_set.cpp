/*
 * Checks RS256 id tokens against the RSA public keys of an issuer's key document. replace builds a
 * new key map before taking the lock and swaps it in; verify takes its own reference to one key
 * under a shared lock and does the cryptography after releasing it. A token passes in stages:
 * shape, algorithm, key, signature, then claims, and the first failure decides the error. No claim
 * is judged before the signature has been verified.
 */
#include "jwks_key_set.h"

#include "codec.h"
#include "json_text.h"

#include <boost/json.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

namespace velmo::service {
namespace {

constexpr std::int64_t kClockSkewSeconds = 60;

// Builds a key from big-endian modulus and exponent bytes, or gives null when a step fails. The
// builder only refers to the two numbers until the parameters are made, so they must live until
// then; the free calls accept null, so a failure halfway needs no path of its own.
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
  // Only 1 means a good signature: OpenSSL reports a mismatch as 0 and some failures as negative
  // values, which a plain truth test would accept.
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

std::optional<boost::json::object> jsonPart(std::string_view part) {
  auto bytes = codec::base64UrlDecode(part);
  if (!bytes) return std::nullopt;
  auto json = parseJson(*bytes);
  if (!json || !json->is_object()) return std::nullopt;
  return std::move(json->as_object());
}

std::optional<double> numberOf(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (!value || !value->is_number()) return std::nullopt;
  // get_double needs a value stored as a double, while a time written as 1700000000 is stored as
  // an integer.
  if (value->is_int64()) return double(value->get_int64());
  if (value->is_uint64()) return double(value->get_uint64());
  return value->get_double();
}

} // namespace

std::size_t JwksKeySet::replace(const boost::json::value& jwks) {
  std::map<std::string, std::shared_ptr<EVP_PKEY>> keys;
  const auto* document = jwks.if_object();
  const auto* list = document && document->contains("keys") ? document->at("keys").if_array() : nullptr;
  for (std::size_t i = 0; list && i < list->size(); ++i) {
    const auto* jwk = (*list)[i].if_object();
    if (!jwk || stringMember(*jwk, "kty") != "RSA") continue;
    // A missing `use` or `alg` is accepted, but one that is present must match; a value that is
    // not a string counts as a mismatch.
    if (jwk->contains("use") && stringMember(*jwk, "use") != "sig") continue;
    if (jwk->contains("alg") && stringMember(*jwk, "alg") != "RS256") continue;
    const auto nText = stringMember(*jwk, "n");
    const auto eText = stringMember(*jwk, "e");
    if (!nText || !eText) continue;
    auto n = codec::base64UrlDecode(*nText);
    auto e = codec::base64UrlDecode(*eText);
    if (!n || !e || n->size() < 256) continue; // keys below 2048 bits are not trusted
    // emplace keeps the first key when two share a `kid`; keys without one share "".
    if (auto key = rsaPublicKey(*n, *e))
      keys.emplace(std::string(stringMember(*jwk, "kid").value_or("")), std::move(key));
  }
  const std::unique_lock lock(mutex_);
  keys_ = std::move(keys);
  return keys_.size();
}

bool JwksKeySet::empty() const {
  const std::shared_lock lock(mutex_);
  return keys_.empty();
}

std::variant<IdTokenClaims, IdTokenError> JwksKeySet::verify(std::string_view token, std::string_view issuer,
                                                             std::string_view audience, std::int64_t nowSeconds) const {
  const auto dot1 = token.find('.');
  // Exactly two dots are required: "a.b" and "a.b.c.d" are both malformed.
  const auto dot2 = dot1 == std::string_view::npos ? dot1 : token.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
    return IdTokenError::malformed;
  const auto header = jsonPart(token.substr(0, dot1));
  const auto payload = jsonPart(token.substr(dot1 + 1, dot2 - dot1 - 1));
  const auto sig = codec::base64UrlDecode(token.substr(dot2 + 1));
  if (!header || !payload || !sig) return IdTokenError::malformed;
  // The algorithm is fixed here, not chosen by the token: a header naming another one ends before
  // a key is looked up.
  if (stringMember(*header, "alg") != "RS256") return IdTokenError::badSignature;

  std::shared_ptr<EVP_PKEY> key;
  {
    const std::shared_lock lock(mutex_);
    // Without a string `kid` the token is tried only when the set holds a single key, as there is
    // then no choice to make.
    if (const auto kid = stringMember(*header, "kid")) {
      const auto it = keys_.find(std::string(*kid));
      if (it != keys_.end()) key = it->second;
    } else if (keys_.size() == 1) {
      key = keys_.begin()->second;
    }
  }
  if (!key) return IdTokenError::unknownKey;
  // The signature covers the encoded header and payload with the dot between them, not the decoded
  // JSON.
  if (!verifyRs256(key.get(), token.substr(0, dot2), *sig)) return IdTokenError::badSignature;

  const auto& claims = *payload;
  if (stringMember(claims, "iss") != issuer) return IdTokenError::wrongIssuer;
  bool audienceOk = stringMember(claims, "aud") == audience;
  if (const auto* list = claims.contains("aud") ? claims.at("aud").if_array() : nullptr)
    for (const auto& a : *list)
      audienceOk = audienceOk || (a.is_string() && std::string_view(a.get_string()) == audience);
  if (!audienceOk) return IdTokenError::wrongAudience;
  const auto exp = numberOf(claims, "exp");
  if (!exp) return IdTokenError::expired;
  // With the 60 seconds of skew, an exp of 1000 passes until 1059 and fails from 1060; an nbf of
  // 1000 passes from 940.
  if (*exp + double(kClockSkewSeconds) <= double(nowSeconds)) return IdTokenError::expired;
  if (const auto nbf = numberOf(claims, "nbf"); nbf && *nbf > double(nowSeconds + kClockSkewSeconds))
    return IdTokenError::expired;
  const auto sub = stringMember(claims, "sub");
  if (!sub || sub->empty()) return IdTokenError::malformed;

  IdTokenClaims out;
  out.sub = std::string(*sub);
  if (const auto name = stringMember(claims, "name")) out.name = std::string(*name);
  return out;
}

} // namespace velmo::service
