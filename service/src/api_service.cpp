/*
 * Turns an HTTP request into an answer in stages: method and path become an ApiRoute, the bearer
 * token becomes a DeviceAuth, and a handler checks the input, calls Storage and builds the
 * response. Handlers report refusals by throwing, and handle turns these and storage exceptions
 * into JSON errors. Nothing is sent to other devices from here: a handler leaves events and
 * closeDevices in the response for the caller to act on. Storage calls made for a signed-in device
 * carry the account id from its token, not one from the request.
 */
#include "api_service.h"

#include "api_error.h"
#include "codec.h"
#include "json_text.h"
#include "push_request.h"

#include <algorithm>
#include <boost/json.hpp>
#include <cstdint>
#include <iostream>
#include <vector>

namespace velmo::service {
namespace {

namespace json = boost::json;

// These limits count bytes of UTF-8, not letters: a name of 150 Cyrillic letters takes 300 bytes
// and is refused.
constexpr std::size_t kMaxNameLength = 200;
constexpr std::size_t kMaxPlatformLength = 32;
// Applies to the Base64 text before decoding, so 4096 characters carry at most 3072 bytes.
constexpr std::size_t kMaxKeyTextLength = 4096;

// Returned rather than thrown, so that the throw stands at the call and the compiler sees where
// control leaves.
ApiError badRequest(const std::string& message) {
  return ApiError(400, "BAD_REQUEST", message);
}
ApiError notFound(const std::string& message = "not found") {
  return ApiError(404, "NOT_FOUND", message);
}

HttpResponse jsonResponse(const json::value& body, int status = 200) {
  HttpResponse r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  r.body = toJson(body);
  return r;
}

// Nullable texts of an answer.
json::value textOrNull(const std::optional<std::string>& text) {
  // Both branches are spelled as json::value because the conditional needs one common type. An
  // empty text stays "" and only a missing one becomes null.
  return text ? json::value(*text) : json::value(nullptr);
}

HttpResponse noContent() {
  HttpResponse r;
  r.status = 204;
  return r;
}

// Throws a 400 unless the body is a JSON object. An empty body is not valid JSON either, so
// endpoints whose fields are all optional pass emptyIsObject to have it read as {}.
json::object parseObject(const HttpRequest& request, bool emptyIsObject = false) {
  if (request.body.empty() && emptyIsObject) return {};
  auto body = parseJson(request.body);
  if (!body) throw badRequest("body is not valid JSON");
  if (!body->is_object()) throw badRequest("body must be a JSON object");
  return std::move(body->as_object());
}

// Returns a copy of the text, so it stays valid after the parsed body is gone. Emptiness is
// refused unless the caller allows it, and a text of exactly maxLength bytes still passes.
std::string stringField(const json::object& obj, const char* key, std::size_t maxLength, bool allowEmpty = false) {
  const auto* v = requiredField(obj, key).if_string();
  if (!v) throw badRequest(std::string("\"") + key + "\" must be a string");
  std::string s(v->data(), v->size());
  if (!allowEmpty && s.empty()) throw badRequest(std::string("\"") + key + "\" must not be empty");
  if (s.size() > maxLength) throw badRequest(std::string("\"") + key + "\" is too long");
  return s;
}

// The device's operating system as a short lower-case name: "windows", "linux", "macos", "android" and the like.
// Clients from before the real system was reported send "windows" for every device, which reads as it always did.
std::string platformField(const json::object& device) {
  std::string s = stringField(device, "platform", kMaxPlatformLength);
  for (char& c : s) {
    // Lowered before the check, so "Linux" is stored as "linux", while "Mac OS" is refused for its
    // space.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    if (!allowed) throw badRequest("\"platform\" must be a system name such as \"linux\"");
  }
  return s;
}

// Accepts JSON integers from min up to INT64_MAX. A number written as 1.0 or 1e3 is parsed as a
// double and refused.
std::int64_t intField(const json::object& obj, const char* key, std::int64_t min) {
  const json::value& v = requiredField(obj, key);
  if (!v.is_int64() && !v.is_uint64()) throw badRequest(std::string("\"") + key + "\" must be an integer");
  // The parser uses the unsigned form for values too big for int64, such as 9223372036854775808.
  // This test must precede the cast below, which would turn that value negative and report it as
  // too small or let it through.
  if (v.is_uint64() && v.get_uint64() > std::uint64_t(INT64_MAX))
    throw badRequest(std::string("\"") + key + "\" is out of range");
  const std::int64_t n = v.is_int64() ? v.get_int64() : std::int64_t(v.get_uint64());
  if (n < min) throw badRequest(std::string("\"") + key + "\" is out of range");
  return n;
}

// Decoding serves only as a check: the text is returned and stored as the client wrote it, so it
// comes back unchanged in later answers.
std::string base64Field(const json::object& obj, const char* key, std::size_t maxLength) {
  std::string s = stringField(obj, key, maxLength);
  if (!codec::base64Decode(s)) throw badRequest(std::string("\"") + key + "\" is not valid Base64");
  return s;
}

// Public keys, handover commitments and handover values: 32 bytes as base64url.
std::string bytes32Field(const json::object& obj, const char* key) {
  // 32 bytes need 43 base64url characters without padding; the bound of 128 just keeps long input
  // from being decoded before the exact size is tested.
  std::string s = stringField(obj, key, 128);
  const auto bytes = codec::base64UrlDecode(s);
  if (!bytes || bytes->size() != 32) throw badRequest(std::string("\"") + key + "\" is not 32 bytes of base64url");
  return s;
}

// Maps the last path part of a handover step to its kind. Names are case-sensitive, and nullopt
// makes resolve answer 404.
std::optional<HandoverStep::Kind> handoverStepKind(const std::string& name) {
  if (name == "answer") return HandoverStep::Kind::answer;
  if (name == "reveal") return HandoverStep::Kind::reveal;
  if (name == "approve") return HandoverStep::Kind::approve;
  if (name == "deny") return HandoverStep::Kind::deny;
  return std::nullopt;
}

void requireUuid(const std::string& id) {
  if (!codec::isUuid(id)) throw badRequest("id is not a UUID");
}

// Pull pages and push answers are the service's bulk output: written directly rather than through a
// JSON tree. Texts that need no escaping (ids, kinds, Base64) are copied as they are.
void appendString(std::string& out, const std::string& text) {
  // The cast matters where char is signed: the bytes of non-ASCII UTF-8 letters would be negative,
  // count as below 0x20 and send the whole text down the slower escaping path.
  const bool plain = std::none_of(text.begin(), text.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\'; });
  if (plain) {
    out += '"';
    out += text;
    out += '"';
  } else {
    out += toJson(json::string(text));
  }
}

// Writes one item as a JSON object, used both for pull pages and for the current version returned
// with a refused change. The keys are fixed literals, so only id, kind and ciphertext go through
// the escaping check.
void appendItem(std::string& out, const ItemRecord& item) {
  out += "{\"id\":";
  appendString(out, item.id);
  out += ",\"kind\":";
  appendString(out, item.kind);
  out += ",\"rev\":";
  out += std::to_string(item.rev);
  out += ",\"ciphertext\":";
  // A record without ciphertext is written as null, not as an empty string, so the two remain
  // distinguishable to the client.
  if (item.ciphertext) {
    appendString(out, *item.ciphertext);
  } else {
    out += "null";
  }
  out += item.deleted ? ",\"deleted\":true}" : ",\"deleted\":false}";
}

// The body must already be complete JSON; it is moved in without being parsed or checked.
HttpResponse rawJsonResponse(std::string body) {
  HttpResponse r;
  r.contentType = "application/json; charset=utf-8";
  r.body = std::move(body);
  return r;
}

json::value vaultJson(const VaultRecord& v) {
  // The stored costs are JSON text written by putVault; unreadable text (a damaged row) comes out as null.
  auto kdf = parseJson(v.kdfJson);
  return {{"kdf", kdf ? std::move(*kdf) : json::value(nullptr)},
          {"salt", v.salt},
          {"version", v.version},
          {"wrappedKey", v.wrappedKey}};
}

// Empty parts are dropped, so "/api/v1/sync/" and "//api/v1/sync" both give api, v1, sync. Nothing
// is percent-decoded here: the parts are the characters of the path as given.
std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string::npos ? path.size() : slash;
    if (end > start) parts.push_back(path.substr(start, end - start));
    // Without this break the last part would be found again and again, since start only moves past
    // a slash.
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

// The event names no request and no state, so a device that receives it has to ask for the pending
// list or the state of its own request.
std::string handoverEvent() {
  return R"({"event":"handover"})";
}

} // namespace

HttpResponse errorResponse(int status, const std::string& code, const std::string& message, int retryAfterSeconds) {
  HttpResponse r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  r.body = errorJson(code, message);
  // Zero means there is no advice on when to retry, and the header is left out.
  if (retryAfterSeconds > 0) r.headers.emplace_back("Retry-After", std::to_string(retryAfterSeconds));
  return r;
}

// Decides the endpoint from the number and text of the path parts, then checks the method, so an
// unknown path gives 404 and a known path with the wrong method 405. It reads neither body nor
// storage. Ids are passed on unchecked; the handlers test that they are UUIDs.
ApiRoute ApiRoute::resolve(const std::string& method, const std::string& path) {
  const auto parts = splitPath(path); // "api", "v1", ...
  if (parts.size() < 3 || parts[0] != "api" || parts[1] != "v1") throw notFound();
  const std::string& m = method;
  const std::string& area = parts[2];
  const std::size_t n = parts.size();
  const auto route = [](Endpoint endpoint, std::string id = {}) {
    ApiRoute r;
    r.endpoint = endpoint;
    r.id = std::move(id);
    return r;
  };
  // For paths with a single method; paths that serve two methods compare m themselves and throw
  // methodNotAllowed.
  auto only = [&m, &route](const char* allowed, Endpoint endpoint, std::string id = {}) {
    if (m != allowed) throw ApiError(405, "METHOD_NOT_ALLOWED", "method not allowed");
    return route(endpoint, std::move(id));
  };
  auto methodNotAllowed = [] { return ApiError(405, "METHOD_NOT_ALLOWED", "method not allowed"); };

  if (area == "auth" && n == 4) {
    if (parts[3] == "velmoid") return only("POST", Endpoint::signIn);
    if (parts[3] == "signout") return only("POST", Endpoint::signOut);
    throw notFound();
  }
  if (area == "vault" && n == 3) {
    if (m == "GET") return route(Endpoint::getVault);
    if (m == "PUT") return route(Endpoint::putVault);
    throw methodNotAllowed();
  }
  if (area == "sync" && n == 3) return only("GET", Endpoint::pull);
  if (area == "sync" && n == 4 && parts[3] == "push") return only("POST", Endpoint::push);
  if (area == "blobs" && n == 4) {
    if (m == "PUT") return route(Endpoint::putBlob, parts[3]);
    if (m == "GET") return route(Endpoint::getBlob, parts[3]);
    throw methodNotAllowed();
  }
  if (area == "devices" && n == 3) return only("GET", Endpoint::listDevices);
  if (area == "devices" && n == 4) return only("DELETE", Endpoint::removeDevice, parts[3]);
  if (area == "handover") {
    if (n == 3) return only("POST", Endpoint::createHandover);
    // Must come before the general four-part case, which would otherwise take "pending" for a
    // request id.
    if (n == 4 && parts[3] == "pending") return only("GET", Endpoint::pendingHandovers);
    if (n == 4) return only("GET", Endpoint::handoverState, parts[3]);
    if (n == 5) {
      const auto kind = handoverStepKind(parts[4]);
      // The step name is tested before the method, so an unknown step is a 404 even when it is not
      // a POST.
      if (!kind) throw notFound();
      ApiRoute r = only("POST", Endpoint::advanceHandover, parts[3]);
      r.step = *kind;
      return r;
    }
  }
  throw notFound();
}

StorageAccess ApiRoute::access() const {
  switch (endpoint) {
  case Endpoint::getVault:
  case Endpoint::pull:
  case Endpoint::getBlob:
  case Endpoint::listDevices:
  case Endpoint::pendingHandovers:
  case Endpoint::handoverState:
    return StorageAccess::read;
  // Endpoints not listed above count as writes, so a new one that only reads must be added to the
  // list to be treated as a read.
  default:
    return StorageAccess::write;
  }
}

ApiService::ApiService(Storage& storage, const JwksKeySet& issuerKeys, ApiConfig config)
    : storage_(storage), issuerKeys_(issuerKeys), config_(std::move(config)) {}

// Does all stages in one call. The overload below takes a route and device worked out beforehand.
// A missing or expired token is not refused here: device stays empty and route answers 401.
HttpResponse ApiService::handle(const HttpRequest& request) {
  ApiRoute route;
  try {
    route = ApiRoute::resolve(request.method, request.path);
  } catch (const ApiError& e) {
    return errorResponse(e.status(), e.code(), e.what(), e.retryAfterSeconds());
  }
  std::optional<DeviceAuth> device;
  if (route.needsDevice()) {
    try {
      device = authenticate(request.authorization);
    } catch (const StorageUnavailable&) {
      return errorResponse(503, "UNAVAILABLE", "the storage cannot answer now", config_.unavailableRetryAfterSeconds);
    }
  }
  return handle(request, route, device);
}

HttpResponse ApiService::handle(const HttpRequest& request, const ApiRoute& route,
                                const std::optional<DeviceAuth>& device) {
  // ApiError derives from std::runtime_error, so its handler has to stand before the one for
  // std::exception; otherwise every deliberate 4xx answer would become a 500. The narrower storage
  // exceptions are caught before the general one for the same reason.
  try {
    return this->route(request, route, device);
  } catch (const ApiError& e) {
    return errorResponse(e.status(), e.code(), e.what(), e.retryAfterSeconds());
  } catch (const StorageUnavailable& e) {
    const std::string why = e.what();
    // Only the first line of the reason is logged. With no newline find returns npos, and substr
    // then keeps the whole text.
    std::cerr << "velmo-notes-service: " << request.method << ' ' << request.path
              << " not answered: " << why.substr(0, why.find('\n')) << '\n';
    return errorResponse(503, "UNAVAILABLE", "the storage cannot answer now", config_.unavailableRetryAfterSeconds);
  } catch (const QuotaExceeded& e) {
    return errorResponse(429, "QUOTA_EXCEEDED", e.what(), config_.quotaRetryAfterSeconds);
  } catch (const std::exception& e) {
    // Storage failures: the detail goes to the operator's log, never to the caller.
    std::cerr << "velmo-notes-service: " << request.method << ' ' << request.path << " failed: " << e.what() << '\n';
    return errorResponse(500, "INTERNAL", "internal error");
  }
}

// Returns nullopt alike for a missing header, another scheme, an unknown token and an expired one,
// so the caller's 401 does not tell them apart. The scheme is compared case-sensitively, with
// exactly one space after it.
std::optional<DeviceAuth> ApiService::authenticate(const std::string& authorization) {
  constexpr std::string_view kPrefix = "Bearer ";
  // The size test uses <= so that "Bearer " with nothing after it is turned away without a storage
  // lookup.
  if (authorization.size() <= kPrefix.size() || authorization.compare(0, kPrefix.size(), kPrefix) != 0)
    return std::nullopt;
  const std::string token = authorization.substr(kPrefix.size());
  // Storage knows tokens only by their SHA-256, so the presented token is hashed before the
  // lookup.
  auto auth = storage_.deviceByTokenHash(codec::sha256(token));
  // A token is already expired in the millisecond that equals expiresAt.
  if (!auth || auth->expiresAt <= codec::nowMs()) return std::nullopt;
  return auth;
}

// Computes the new expiry from the time of this call, with the same lifetime as signIn, so the
// period is counted from the latest use rather than from sign-in.
void ApiService::touch(const DeviceAuth& device) {
  const std::int64_t now = codec::nowMs();
  storage_.touchDevice(device.deviceId, now, now + config_.tokenLifetimeMs);
}

HttpResponse ApiService::route(const HttpRequest& request, const ApiRoute& route,
                               const std::optional<DeviceAuth>& device) {
  using Endpoint = ApiRoute::Endpoint;
  // Sign-in comes before the device check because the caller has no token yet. The signIn case in
  // the switch is therefore not reached; it is there so that the switch names the whole enum.
  if (route.endpoint == Endpoint::signIn) return signIn(request);
  if (!device) throw ApiError(401, "UNAUTHORIZED", "missing, unknown or revoked token");
  const DeviceAuth& auth = *device;
  switch (route.endpoint) {
  case Endpoint::signIn:
    break;
  case Endpoint::signOut:
    return signOut(auth);
  case Endpoint::getVault:
    return getVault(auth);
  case Endpoint::putVault:
    return putVault(auth, request);
  case Endpoint::pull:
    return pull(auth, request);
  case Endpoint::push:
    return push(auth, request);
  case Endpoint::putBlob:
    return putBlob(auth, route.id, request);
  case Endpoint::getBlob:
    return getBlob(auth, route.id);
  case Endpoint::listDevices:
    return listDevices(auth);
  case Endpoint::removeDevice:
    return removeDevice(auth, route.id);
  case Endpoint::createHandover:
    return createHandover(auth, request);
  case Endpoint::pendingHandovers:
    return pendingHandovers(auth);
  case Endpoint::handoverState:
    return handoverState(auth, route.id);
  case Endpoint::advanceHandover:
    return advanceHandover(auth, route.id, route.step, request);
  }
  throw notFound();
}

// Exchanges an identity token for a device token of this service. The body is checked first, so a
// malformed request gets its 400 even when the issuer's keys are missing.
HttpResponse ApiService::signIn(const HttpRequest& request) {
  const json::object body = parseObject(request);
  const std::string idToken = stringField(body, "idToken", 16 * 1024);
  const auto* device = requiredField(body, "device").if_object();
  if (!device) throw badRequest("\"device\" must be an object");
  NewDevice d;
  d.name = stringField(*device, "name", kMaxNameLength);
  d.platform = platformField(*device);
  d.publicKey = bytes32Field(*device, "publicKey");

  // With no keys loaded no token could be verified, and a 401 would wrongly blame the client's
  // token; 503 says that the service is not ready.
  if (issuerKeys_.empty()) throw ApiError(503, "IDP_UNAVAILABLE", "the identity provider's keys are not available");
  const std::int64_t now = codec::nowMs();
  // nowMs counts milliseconds, while the verifier is given seconds, hence the division.
  const auto verified = issuerKeys_.verify(idToken, config_.issuer, "velmonotes", now / 1000);
  if (const auto* error = std::get_if<IdTokenError>(&verified)) {
    // Returned instead of thrown because an ApiError has no place for wantsFreshKeys. The flag
    // tells the caller that the key set may be outdated, as happens when the issuer has changed
    // its signing keys.
    if (*error == IdTokenError::unknownKey) {
      HttpResponse r = errorResponse(401, "UNAUTHORIZED", "identity token signed by an unknown key");
      r.wantsFreshKeys = true;
      return r;
    }
    // Indexed by the numeric value of IdTokenError, so the texts must keep the order of that enum
    // and a new error needs its text at the same position.
    static constexpr const char* kReasons[] = {
        "malformed identity token", "unknown signing key",   "bad signature", "wrong issuer",
        "wrong audience",           "identity token expired"};
    throw ApiError(401, "UNAUTHORIZED", kReasons[static_cast<int>(*error)]);
  }
  const auto& claims = std::get<IdTokenClaims>(verified);

  // 256 random bits. Only the hash goes to storage, so this answer is the one place where the
  // client can get the token; a lost answer means signing in again.
  const std::string token = codec::base64UrlEncode(codec::randomBytes(32));
  d.id = codec::newUuid();
  d.tokenHash = codec::sha256(token);
  d.createdAt = now;
  d.expiresAt = now + config_.tokenLifetimeMs;
  storage_.signIn(claims.sub, claims.name, d);
  return jsonResponse({{"account", {{"name", textOrNull(claims.name)}, {"sub", claims.sub}}},
                       {"deviceId", d.id},
                       {"expiresAt", codec::isoUtc(d.expiresAt)},
                       {"token", token}});
}

// The result of the removal is ignored, so signing out a device that is already gone still gives
// 204. The id in closeDevices asks the caller to end what that device has open.
HttpResponse ApiService::signOut(const DeviceAuth& auth) {
  storage_.removeDevice(auth.accountId, auth.deviceId);
  HttpResponse r = noContent();
  r.closeDevices.push_back(auth.deviceId);
  return r;
}

HttpResponse ApiService::getVault(const DeviceAuth& auth) {
  const auto v = storage_.vault(auth.accountId);
  if (!v) throw ApiError(404, "VAULT_NOT_FOUND", "the account has no vault");
  return jsonResponse(vaultJson(*v));
}

// Replaces the vault only if the storage accepts baseVersion, the version the client's change is
// based on. If another device wrote in between, nothing is returned by the storage and the client
// gets a 409.
HttpResponse ApiService::putVault(const DeviceAuth& auth, const HttpRequest& request) {
  const json::object body = parseObject(request);
  VaultRecord v;
  v.salt = base64Field(body, "salt", kMaxKeyTextLength);
  v.wrappedKey = base64Field(body, "wrappedKey", kMaxKeyTextLength);
  const auto* kdf = requiredField(body, "kdf").if_object();
  if (!kdf) throw badRequest("\"kdf\" must be an object");
  // The algorithm is optional: a missing "alg", or one that is not a string, is stored as
  // "argon2id". contains is asked first because at throws on a missing key.
  const auto* givenAlg = kdf->contains("alg") ? kdf->at("alg").if_string() : nullptr;
  // Built afresh from the four known fields instead of storing the client's object, so extra
  // fields are dropped and the costs are integers of at least 1.
  const json::object storedKdf = {{"alg", givenAlg ? json::string_view(*givenAlg) : json::string_view("argon2id")},
                                  {"iterations", intField(*kdf, "iterations", 1)},
                                  {"memoryKiB", intField(*kdf, "memoryKiB", 1)},
                                  {"parallelism", intField(*kdf, "parallelism", 1)}};
  if (storedKdf.at("alg").get_string().size() > 32) throw badRequest("\"alg\" is too long");
  v.kdfJson = toJson(storedKdf);
  const std::int64_t baseVersion = intField(body, "baseVersion", 0);
  const auto stored = storage_.putVault(auth.accountId, auth.deviceId, baseVersion, v);
  if (!stored) throw ApiError(409, "VERSION_CONFLICT", "the vault was changed meanwhile");
  return jsonResponse(vaultJson(*stored));
}

// Sends the items after revision "since", 0 if it is absent, in a page bounded by both item count
// and ciphertext bytes. The client continues from the returned rev while more is true.
HttpResponse ApiService::pull(const DeviceAuth& auth, const HttpRequest& request) {
  const auto query = codec::parseQuery(request.query);
  std::int64_t since = 0;
  if (const auto it = query.find("since"); it != query.end()) {
    const std::string& s = it->second;
    // 18 digits reach at most 999999999999999999, below the int64 maximum of about 9.2e18, so
    // stoll cannot overflow. Signs, spaces and letters are refused by the digit test.
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string::npos)
      throw badRequest("\"since\" must be a non-negative integer");
    since = std::stoll(s);
  }
  PullPage page = storage_.pull(auth.accountId, since, config_.pageSize);
  std::size_t pageBytes = 0;
  for (std::size_t i = 0; i < page.items.size(); ++i) {
    pageBytes += page.items[i].ciphertext ? page.items[i].ciphertext->size() : 0;
    // The item that passes the budget is still sent, so a page with one huge item moves forward.
    // With a budget of 10 and four items of 6 bytes, the sum is 12 at the second: two are kept and
    // two wait. If the last item passes it, there is nothing to cut. This relies on the items
    // being in ascending rev order.
    if (pageBytes > kPageBudgetBytes && i + 1 < page.items.size()) {
      page.items.resize(i + 1);
      page.more = true;
      page.rev = page.items.back().rev; // the next page starts right after the last item sent
      break;
    }
  }
  std::string body;
  // An estimate to avoid regrowing a large string: 128 bytes per item cover the keys, id, kind and
  // rev. Text that is longer or escaped only costs a reallocation.
  std::size_t size = 64;
  for (const auto& item : page.items)
    size += 128 + (item.ciphertext ? item.ciphertext->size() : 0);
  body.reserve(size);
  body += "{\"items\":[";
  for (std::size_t i = 0; i < page.items.size(); ++i) {
    if (i > 0) body += ',';
    appendItem(body, page.items[i]);
  }
  body += "],\"rev\":" + std::to_string(page.rev) + (page.more ? ",\"more\":true}" : ",\"more\":false}");
  return rawJsonResponse(std::move(body));
}

// Answers change by change, so one push can be partly accepted. A refused change carries the item
// as the server has it now, which lets the client resolve the conflict without another pull.
HttpResponse ApiService::push(const DeviceAuth& auth, const HttpRequest& request) {
  const std::vector<ItemChange> changes = parsePushRequest(request.body, kMaxChangesPerPush);
  const auto outcomes = storage_.push(auth.accountId, auth.deviceId, changes);
  std::string out = "{\"results\":[";
  std::int64_t newest = 0;
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const auto& o = outcomes[i];
    if (i > 0) out += ',';
    if (o.accepted) {
      out += "{\"ok\":true,\"id\":";
      appendString(out, o.id);
      out += ",\"rev\":" + std::to_string(o.rev) + "}";
      newest = std::max(newest, o.rev);
    } else {
      out += "{\"ok\":false,\"id\":";
      appendString(out, o.id);
      out += ",\"current\":";
      appendItem(out, o.current);
      out += '}';
    }
  }
  out += "]}";
  HttpResponse r = rawJsonResponse(std::move(out));
  // One event covers the whole push: with revs 41 and 42 accepted and a third change refused, it
  // carries 42. If all were refused, newest is still 0 and nobody is notified.
  if (newest > 0)
    r.events.push_back({auth.accountId, auth.deviceId, toJson({{"event", "sync"}, {"rev", newest}}), newest});
  return r;
}

HttpResponse ApiService::putBlob(const DeviceAuth& auth, const std::string& id, const HttpRequest& request) {
  requireUuid(id);
  if (request.body.empty()) throw badRequest("empty blob");
  if (request.body.size() > kMaxBlobBytes) throw ApiError(413, "TOO_LARGE", "blob too large");
  // A blob never changes: repeating an upload (say, after a lost answer) keeps the first copy.
  storage_.putBlob(auth.accountId, id, request.body);
  return noContent();
}

HttpResponse ApiService::getBlob(const DeviceAuth& auth, const std::string& id) {
  requireUuid(id);
  auto bytes = storage_.blob(auth.accountId, id);
  if (!bytes) throw notFound("no such blob");
  HttpResponse r;
  r.contentType = "application/octet-stream";
  r.body = std::move(*bytes);
  return r;
}

// Marks the device that is asking with "current", by comparing ids. lastSeenAt is null for a
// device that has no recorded use.
HttpResponse ApiService::listDevices(const DeviceAuth& auth) {
  json::array list;
  for (const auto& d : storage_.devices(auth.accountId)) {
    const auto lastSeen = d.lastSeenAt ? std::optional(codec::isoUtc(*d.lastSeenAt)) : std::nullopt;
    list.push_back(json::object{{"createdAt", codec::isoUtc(d.createdAt)},
                                {"current", d.id == auth.deviceId},
                                {"hasKey", d.hasKey},
                                {"id", d.id},
                                {"lastSeenAt", textOrNull(lastSeen)},
                                {"name", d.name},
                                {"platform", d.platform}});
  }
  return jsonResponse(list);
}

HttpResponse ApiService::removeDevice(const DeviceAuth& auth, const std::string& id) {
  requireUuid(id);
  // Unlike signOut, a removal that finds nothing is a 404. The id is not compared with the
  // caller's own, so a device can remove itself this way too.
  if (!storage_.removeDevice(auth.accountId, id)) throw notFound("no such device");
  HttpResponse r = noContent();
  r.closeDevices.push_back(id);
  return r;
}

// Opens a request for the vault key by a device that lacks it. The body may be empty because the
// commitment is its only field; when present it must be valid.
HttpResponse ApiService::createHandover(const DeviceAuth& auth, const HttpRequest& request) {
  const json::object body = parseObject(request, true);
  HandoverRecord h;
  h.id = codec::newUuid();
  h.requesterDeviceId = auth.deviceId;
  h.status = "pending";
  // A requester that predates commitments sends none: its request is kept so that the other devices can say why
  // they refuse it, but it can never be answered.
  if (body.contains("commitment")) h.commitment = bytes32Field(body, "commitment");
  h.createdAt = codec::nowMs();
  h.expiresAt = h.createdAt + config_.handoverTtlMs;
  storage_.createHandover(auth.accountId, h);
  HttpResponse r = jsonResponse({{"expiresAt", codec::isoUtc(h.expiresAt)}, {"requestId", h.id}});
  // The event carries the requesting device's id along with the account, as the other handover
  // events do with the acting device.
  r.events.push_back({auth.accountId, auth.deviceId, handoverEvent()});
  return r;
}

HttpResponse ApiService::pendingHandovers(const DeviceAuth& auth) {
  json::array list;
  // The caller's device id and the current time go to the storage, which chooses the requests to
  // list; nothing is filtered afterwards.
  for (const auto& p : storage_.pendingHandovers(auth.accountId, auth.deviceId, codec::nowMs())) {
    list.push_back(json::object{{"commitment", textOrNull(p.commitment)},
                                {"createdAt", codec::isoUtc(p.createdAt)},
                                {"deviceName", p.deviceName},
                                {"expiresAt", codec::isoUtc(p.expiresAt)},
                                {"id", p.id},
                                {"platform", p.platform},
                                {"publicKey", p.publicKey}});
  }
  return jsonResponse(list);
}

HttpResponse ApiService::handoverState(const DeviceAuth& auth, const std::string& id) {
  requireUuid(id);
  const auto h = storage_.handover(auth.accountId, id);
  if (!h) throw notFound("no such handover request");
  std::string status = h->status;
  // Expiry is worked out on reading and not written back, so the stored status may still say
  // pending. A request with another status keeps it after its time has passed.
  if (status == "pending" && h->expiresAt <= codec::nowMs()) status = "expired";
  return jsonResponse({{"approverNonce", textOrNull(h->approverNonce)},
                       {"approverPublicKey", textOrNull(h->approverPublicKey)},
                       {"commitment", textOrNull(h->commitment)},
                       {"expiresAt", codec::isoUtc(h->expiresAt)},
                       {"requesterNonce", textOrNull(h->requesterNonce)},
                       {"status", status},
                       {"wrappedKey", textOrNull(h->wrappedKey)}});
}

// Carries out one step of the handover. Only the fields belonging to that step are read from the
// body, and the storage decides, from its record and the time, whether the step is due and whether
// this device may take it.
HttpResponse ApiService::advanceHandover(const DeviceAuth& auth, const std::string& id, HandoverStep::Kind kind,
                                         const HttpRequest& request) {
  requireUuid(id);
  // A denial needs no fields, so its body may be empty; if one is sent it must still be a JSON
  // object.
  const json::object body = parseObject(request, kind == HandoverStep::Kind::deny);
  HandoverStep step;
  step.kind = kind;
  step.deviceId = auth.deviceId;
  switch (kind) {
  case HandoverStep::Kind::answer:
    step.publicKey = bytes32Field(body, "approverPublicKey");
    step.nonce = bytes32Field(body, "approverNonce");
    break;
  case HandoverStep::Kind::reveal:
    step.nonce = bytes32Field(body, "requesterNonce");
    break;
  case HandoverStep::Kind::approve:
    step.wrappedKey = base64Field(body, "wrappedKey", kMaxKeyTextLength);
    break;
  case HandoverStep::Kind::deny:
    break;
  }
  switch (storage_.advanceHandover(auth.accountId, id, step, codec::nowMs())) {
  case HandoverResolution::notFound:
    throw notFound("no such handover request");
  case HandoverResolution::ownRequest:
    throw ApiError(403, "FORBIDDEN", "a device cannot answer its own handover request");
  case HandoverResolution::notRequester:
    throw ApiError(403, "FORBIDDEN", "only the requesting device reveals its value");
  case HandoverResolution::notPending:
    throw ApiError(409, "HANDOVER_CLOSED", "the handover request is no longer pending");
  case HandoverResolution::outOfTurn:
    throw ApiError(409, "HANDOVER_OUT_OF_TURN", "this step of the handover is not due now");
  case HandoverResolution::updateRequired:
    throw ApiError(409, "UPDATE_REQUIRED", "the requesting device must be updated before it can receive the key");
  // Means that this step was taken, not that the handover is finished: answer and reveal end here
  // too, and the event below goes out after each of them so that the other side can continue.
  case HandoverResolution::resolved:
    break;
  }
  HttpResponse r = noContent();
  r.events.push_back({auth.accountId, auth.deviceId, handoverEvent()});
  return r;
}

} // namespace velmo::service
