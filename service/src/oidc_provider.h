#pragma once

#include "http_message.h"
#include "signing_key.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velmo::service {

// The development identity provider under "/oidc": discovery, keys, a tiny sign-in page and the
// authorisation-code exchange with PKCE, issuing RS256 id tokens for the "velmonotes" client.
class OidcProvider {
public:
  OidcProvider(const SigningKey& key, std::string issuer);

  HttpResponse handle(const HttpRequest& request);
  const std::string& issuer() const { return issuer_; }

private:
  struct AuthRequest {
    std::string clientId;
    std::string redirectUri;
    std::string state;
    std::string challenge;
    std::string nonce;
  };
  struct Grant {
    AuthRequest request;
    std::string sub;
    std::string name;
    std::int64_t expiresAt = 0;
  };

  HttpResponse discovery() const;
  HttpResponse jwks() const;
  HttpResponse authorize(const std::map<std::string, std::string>& params);
  HttpResponse token(const HttpRequest& request);

  HttpResponse redirectWithCode(const AuthRequest& request, const std::string& userName);
  std::string idToken(const Grant& grant) const;

  const SigningKey& key_;
  std::string issuer_;
  std::map<std::string, Grant> grants_; // by SHA-256 of the code, so codes never sit in memory in the clear
};

} // namespace velmo::service
