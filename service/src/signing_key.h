#pragma once

#include <boost/json/object.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace velmo::service {

// The development identity provider's RSA key: created on first start, kept in the data folder
// readable by the owner only, and used to sign id tokens with RS256.
class SigningKey {
public:
  static SigningKey loadOrCreate(const std::filesystem::path& file);

  std::string signRs256(std::string_view data) const;
  const std::string& keyId() const { return keyId_; }
  boost::json::object publicJwk() const;

private:
  explicit SigningKey(std::shared_ptr<EVP_PKEY> key);

  std::shared_ptr<EVP_PKEY> key_;
  std::string keyId_;
};

} // namespace velmo::service
