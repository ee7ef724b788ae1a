#pragma once

#include <boost/json/value.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <variant>

typedef struct evp_pkey_st EVP_PKEY;

namespace velmo::service {

struct IdTokenClaims {
  std::string sub;
  std::optional<std::string> name;
};

enum class IdTokenError { malformed, unknownKey, badSignature, wrongIssuer, wrongAudience, expired };

// The RSA verification keys of one issuer, read from its JWKS document, and the id-token check made with them.
// Safe to use from several threads: the keys are replaced whole while sign-ins check tokens against them.
class JwksKeySet {
public:
  // Replaces the keys with the usable RSA signature keys of a JWKS document; returns how many were taken.
  std::size_t replace(const boost::json::value& jwks);
  bool empty() const;

  std::variant<IdTokenClaims, IdTokenError> verify(std::string_view token, std::string_view issuer,
                                                   std::string_view audience, std::int64_t nowSeconds) const;

private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::shared_ptr<EVP_PKEY>> keys_; // by "kid" ("" when the key has none)
};

} // namespace velmo::service
