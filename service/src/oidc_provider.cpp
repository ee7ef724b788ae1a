/*
 * Answers the sign-in requests of a single built-in client. authorize validates the request and
 * shows a page asking for a name or, once it has one, lets redirectWithCode store a Grant and send
 * the browser back with a one-time code; token trades that code and its PKCE verifier for an id
 * token signed with key_. The open grants in grants_ link the two steps. They are kept in memory
 * without a lock, so calls to handle must not overlap.
 */
#include "oidc_provider.h"

#include "codec.h"
#include "json_text.h"

#include <algorithm>
#include <boost/json.hpp>
#include <cctype>

namespace velmo::service {
namespace {

namespace json = boost::json;

constexpr const char* kClientId = "velmonotes";
constexpr std::int64_t kCodeLifetimeMs = 60'000;
constexpr std::int64_t kIdTokenLifetimeS = 600;
// Bounds the memory that unredeemed codes can take; at this number new sign-ins are answered with
// 503.
constexpr std::size_t kMaxOpenGrants = 10'000;
constexpr std::size_t kMaxUserNameLength = 100;

HttpResponse html(int status, const std::string& body) {
  HttpResponse r;
  r.status = status;
  r.contentType = "text/html; charset=utf-8";
  r.body = body;
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

HttpResponse jsonAnswer(int status, const json::value& body) {
  HttpResponse r;
  r.status = status;
  r.contentType = "application/json";
  r.body = toJson(body);
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

HttpResponse oauthError(int status, const std::string& error, const std::string& description) {
  return jsonAnswer(status, {{"error", error}, {"error_description", description}});
}

HttpResponse redirect(const std::string& location) {
  HttpResponse r = html(302, "");
  r.headers.emplace_back("Location", location);
  return r;
}

// The title is escaped here but inner goes in as markup, so callers must escape any outside text
// in it themselves.
std::string page(const std::string& title, const std::string& inner) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + codec::htmlEscape(title) +
         "</title><style>body{font:15px/1.5 system-ui,sans-serif;display:grid;place-items:center;min-height:100vh;"
         "margin:0;background:#14060b;color:#f5e6ea}main{padding:32px 40px;border-radius:20px;background:#2a0f19}"
         "input{font:inherit;padding:6px 10px;margin:8px 0;width:100%;box-sizing:border-box}"
         "button{font:inherit;padding:6px 16px;margin-right:8px}</style></head><body><main>" +
         inner + "</main></body></html>";
}

// Exactly a native app's loopback callback, "http://127.0.0.1:PORT/callback" or "http://[::1]:PORT/callback":
// nothing that could point elsewhere, and no byte that could end the Location header it is written into.
bool isLoopbackCallback(const std::string& uri) {
  for (const std::string prefix : {"http://127.0.0.1:", "http://[::1]:"}) {
    if (uri.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string rest = uri.substr(prefix.size());
    const auto slash = rest.find('/');
    const std::string port = rest.substr(0, slash);
    if (slash == std::string::npos || rest.substr(slash) != "/callback") return false;
    // The length limit keeps std::stoi in range. "65536" still gets through here and fails on the
    // comparison below, while "0" and "080" fail on the leading zero.
    if (port.empty() || port.size() > 5 || port.front() == '0' ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    return std::stoi(port) <= 65535;
  }
  return false;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// A missing parameter and an empty one look the same to the callers.
std::string param(const std::map<std::string, std::string>& m, const char* key) {
  const auto it = m.find(key);
  return it == m.end() ? std::string() : it->second;
}

// The form RFC 7636 gives a code verifier: 43 to 128 unreserved characters.
bool isVerifier(const std::string& v) {
  if (v.size() < 43 || v.size() > 128) return false;
  return std::all_of(v.begin(), v.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' || c == '~';
  });
}

} // namespace

// The key is held by reference and must outlive the provider.
OidcProvider::OidcProvider(const SigningKey& key, std::string issuer) : key_(key), issuer_(std::move(issuer)) {}

HttpResponse OidcProvider::handle(const HttpRequest& request) {
  const std::string& p = request.path;
  if (p == "/oidc/.well-known/openid-configuration" && request.method == "GET") return discovery();
  if (p == "/oidc/jwks" && request.method == "GET") return jwks();
  if (p == "/oidc/auth" && request.method == "GET") return authorize(codec::parseQuery(request.query));
  // The page's form posts the original parameters back, so both methods run through the same
  // checks.
  if (p == "/oidc/auth" && request.method == "POST") return authorize(codec::parseQuery(request.body));
  if (p == "/oidc/token" && request.method == "POST") return token(request);
  return oauthError(404, "not_found", "no such endpoint");
}

HttpResponse OidcProvider::discovery() const {
  return jsonAnswer(200, {{"authorization_endpoint", issuer_ + "/auth"},
                          {"claims_supported", json::array{"sub", "name", "iss", "aud", "iat", "exp"}},
                          {"code_challenge_methods_supported", json::array{"S256"}},
                          {"grant_types_supported", json::array{"authorization_code"}},
                          {"id_token_signing_alg_values_supported", json::array{"RS256"}},
                          {"issuer", issuer_},
                          {"jwks_uri", issuer_ + "/jwks"},
                          {"response_types_supported", json::array{"code"}},
                          {"scopes_supported", json::array{"openid", "profile"}},
                          {"subject_types_supported", json::array{"public"}},
                          {"token_endpoint", issuer_ + "/token"},
                          {"token_endpoint_auth_methods_supported", json::array{"none"}}});
}

HttpResponse OidcProvider::jwks() const {
  return jsonAnswer(200, {{"keys", json::array{key_.publicJwk()}}});
}

HttpResponse OidcProvider::authorize(const std::map<std::string, std::string>& params) {
  AuthRequest req{param(params, "client_id"), param(params, "redirect_uri"), param(params, "state"),
                  param(params, "code_challenge"), param(params, "nonce")};
  // Without a trustworthy redirect target the error can only be shown here, never sent anywhere.
  if (req.clientId != kClientId)
    return html(400, page("Velmo ID", "<h1>Unknown application</h1><p>The client is not registered.</p>"));
  if (!isLoopbackCallback(req.redirectUri))
    return html(400, page("Velmo ID", "<h1>Invalid redirect</h1><p>Only loopback addresses are allowed.</p>"));

  // The callback address has no query of its own, so "?error=" starts one. state is the client's
  // text and is percent-encoded before it goes into the Location header.
  const std::string stateSuffix = req.state.empty() ? "" : "&state=" + codec::percentEncode(req.state);
  auto fail = [&](const std::string& error) { return redirect(req.redirectUri + "?error=" + error + stateSuffix); };
  if (param(params, "response_type") != "code") return fail("unsupported_response_type");
  // A SHA-256 hash has 256 bits, which base64url without padding writes as 43 characters of 6
  // bits.
  if (param(params, "code_challenge_method") != "S256" || req.challenge.size() != 43 ||
      !codec::base64UrlDecode(req.challenge))
    return fail("invalid_request");
  if (param(params, "action") == "cancel") return fail("access_denied");

  const std::string hint = trim(param(params, "login_hint"));
  const std::string user = trim(param(params, "user"));
  // A typed name wins over the hint; a usable hint alone signs in at once, without showing the
  // page.
  const std::string name = !user.empty() ? user : hint;
  // The length counts bytes: 60 two-byte letters make 120 and bring the page back with the message
  // below.
  if (!name.empty() && name.size() <= kMaxUserNameLength) return redirectWithCode(req, name);

  std::string hidden;
  // The rest of the request travels through the form as hidden fields, since nothing is stored
  // before a name is known. The skipped ones would clash with the form's own input and buttons or
  // bring back the old hint.
  for (const auto& [k, v] : params) {
    if (k == "user" || k == "action" || k == "login_hint") continue;
    hidden += "<input type=\"hidden\" name=\"" + codec::htmlEscape(k) + "\" value=\"" + codec::htmlEscape(v) + "\">";
  }
  const std::string problem = name.size() > kMaxUserNameLength ? "<p>The name is too long.</p>" : std::string();
  return html(200,
              page("Velmo ID", "<h1>Sign in to Velmo ID</h1><p>VelmoNotes asks for your identity.</p>" + problem +
                                   "<form method=\"post\" action=\"auth\">" + hidden +
                                   "<label>User name<input name=\"user\" autofocus required maxlength=\"100\"></label>"
                                   "<button name=\"action\" value=\"signin\">Sign in</button>"
                                   "<button name=\"action\" value=\"cancel\" formnovalidate>Cancel</button>"
                                   "</form>"));
}

HttpResponse OidcProvider::redirectWithCode(const AuthRequest& request, const std::string& userName) {
  const std::int64_t now = codec::nowMs();
  // Expired grants go first, so that they don't count towards the limit.
  std::erase_if(grants_, [now](const auto& g) { return g.second.expiresAt <= now; });
  if (grants_.size() >= kMaxOpenGrants) return html(503, page("Velmo ID", "<h1>Busy</h1><p>Try again later.</p>"));

  std::string lower = userName;
  // "Anna" and "anna" become one subject, while the name in the token keeps its spelling.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // The subject depends on the name alone, so it stays the same after a restart; 22 base64url
  // characters keep 132 bits of the hash.
  Grant grant{request, "dev-" + codec::base64UrlEncode(codec::sha256("velmo-dev-user:" + lower)).substr(0, 22),
              userName, now + kCodeLifetimeMs};
  const std::string code = codec::base64UrlEncode(codec::randomBytes(32));
  grants_.insert_or_assign(codec::sha256(code), std::move(grant));

  std::string location = request.redirectUri + "?code=" + code;
  if (!request.state.empty()) location += "&state=" + codec::percentEncode(request.state);
  return redirect(location);
}

HttpResponse OidcProvider::token(const HttpRequest& request) {
  const auto form = codec::parseQuery(request.body);
  if (param(form, "grant_type") != "authorization_code")
    return oauthError(400, "unsupported_grant_type", "only authorization_code is supported");
  // A request refused up to this point leaves its code unspent, as the grant has not been touched.
  if (param(form, "client_id") != kClientId) return oauthError(400, "invalid_client", "unknown client");

  // A code is spent by its first use, whatever the outcome.
  const auto it = grants_.find(codec::sha256(param(form, "code")));
  if (it == grants_.end()) return oauthError(400, "invalid_grant", "unknown, used or expired code");
  // Copied because erase destroys the stored grant.
  const Grant grant = it->second;
  grants_.erase(it);

  // Needed although redirectWithCode drops old grants: it does so only when another code is
  // issued, so a stale one can still be found here.
  if (grant.expiresAt <= codec::nowMs()) return oauthError(400, "invalid_grant", "unknown, used or expired code");
  if (param(form, "redirect_uri") != grant.request.redirectUri)
    return oauthError(400, "invalid_grant", "redirect_uri does not match");
  const std::string verifier = param(form, "code_verifier");
  // The PKCE check: the verifier's hash must equal the challenge from the authorisation request,
  // so a code alone, without the verifier, yields no token.
  if (!isVerifier(verifier) || codec::base64UrlEncode(codec::sha256(verifier)) != grant.request.challenge)
    return oauthError(400, "invalid_grant", "code_verifier does not match");

  // The access token is fresh random text that is not stored; the identity is carried by the id
  // token.
  return jsonAnswer(200, {{"access_token", codec::base64UrlEncode(codec::randomBytes(32))},
                          {"expires_in", kIdTokenLifetimeS},
                          {"id_token", idToken(grant)},
                          {"scope", "openid profile"},
                          {"token_type", "Bearer"}});
}

std::string OidcProvider::idToken(const Grant& grant) const {
  // Token times are in seconds, grant times in milliseconds. A token issued at second 1000 gets
  // exp 1600.
  const std::int64_t iat = codec::nowMs() / 1000;
  json::object claims = {
      {"aud", kClientId}, {"exp", iat + kIdTokenLifetimeS}, {"iat", iat}, {"iss", issuer_}, {"name", grant.name}};
  // Present only when the client sent one, which lets it tie the token to its own request.
  if (!grant.request.nonce.empty()) claims["nonce"] = grant.request.nonce;
  claims["sub"] = grant.sub; // after "nonce": the keys stay in alphabetical order
  const json::value header = {{"alg", "RS256"}, {"kid", key_.keyId()}, {"typ", "JWT"}};
  // The signature covers these exact characters, so the text is built once and used for both
  // signing and output.
  const std::string signingInput =
      codec::base64UrlEncode(toJson(header)) + "." + codec::base64UrlEncode(toJson(claims));
  return signingInput + "." + codec::base64UrlEncode(key_.signRs256(signingInput));
}

} // namespace velmo::service
