/*
 * Takes a request from its header to its answer and keeps the state that requests share. A request
 * first passes admit, which settles route and device from the header alone; serve then relies on
 * that gate to pick the identity provider or the API. API work runs as jobs on the storage pool,
 * and its events and device closings go out after the job has answered. The issuer's signing keys
 * are cached and fetched by one coroutine at a time, while others that need them wait for it.
 */
#include "service_core.h"

#include "api_error.h"
#include "codec.h"
#include "http_fetcher.h"
#include "json_text.h"
#include "service_backend.h"
#include "web_url.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <iostream>

namespace velmo::service {
namespace {

namespace asio = boost::asio;
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
// Age limits for the cached signing keys: a sign-in accepts keys up to an hour old, while a retry
// that asks for fresh ones accepts them up to 30 seconds old, which keeps repeated bad tokens from
// causing a fetch each.
constexpr std::int64_t kKeysMaxAgeMs = 3600 * 1000;
constexpr std::int64_t kKeysMinRefreshMs = 30 * 1000;

ApiConfig apiConfigOf(const ServiceOptions& options, const std::string& publicUrl) {
  ApiConfig config;
  config.issuer = options.issuer.empty() ? publicUrl + "/oidc" : options.issuer;
  config.handoverTtlMs = options.handoverTtlSeconds * 1000;
  config.pageSize = options.pageSize;
  return config;
}

HttpResponse refusalOf(const ApiError& e) {
  return errorResponse(e.status(), e.code(), e.what(), e.retryAfterSeconds());
}

} // namespace

ServiceCore::ServiceCore(const ServiceOptions& options, const std::string& publicUrl, asio::io_context& ioc)
    : options_(options), apiConfig_(apiConfigOf(options, publicUrl)), pool_(openStoragePool(options)),
      key_(SigningKey::loadOrCreate(options.dataDir / "oidc-signing-key.pem")), oidc_(key_, publicUrl + "/oidc"),
      relay_(openLiveRelay(options, ioc.get_executor(), hub_)), admission_(options.admission),
      touches_(apiConfig_.touchIntervalMs), publicUrl_(publicUrl),
      servesDevIdentityProvider_(servesDevIdentityProvider(options)), keyStrand_(asio::make_strand(ioc)) {}

// The pool stops before the members are destroyed, because its jobs hold `this` and use
// issuerKeys_ and apiConfig_.
ServiceCore::~ServiceCore() {
  pool_->stop();
}

asio::awaitable<std::optional<DeviceAuth>> ServiceCore::authenticate(const std::string& authorization) {
  if (authorization.empty()) co_return std::nullopt;
  // The account is not known until the token is looked up, so the job runs under 0. Capturing the
  // header by reference works because this coroutine waits for the result.
  auto device = co_await pool_->run(0, StorageAccess::read, [this, &authorization](Storage& storage) {
    return ApiService(storage, issuerKeys_, apiConfig_).authenticate(authorization);
  });
  if (device && touches_.due(device->deviceId, codec::nowMs())) {
    // The last-seen time is bookkeeping: written on a writer's thread while the request goes on.
    pool_->post(device->accountId, StorageAccess::write, "recording when a device was seen",
                [this, seen = *device](Storage& storage) { ApiService(storage, issuerKeys_, apiConfig_).touch(seen); });
  }
  co_return device;
}

asio::awaitable<RequestGate> ServiceCore::admit(const HttpRequest& header) {
  RequestGate gate;
  // A prefix test. Other paths get a 404, except those under /oidc/ while the development provider
  // is served; these leave with gate.api false, which sends them to that provider in serve.
  if (header.path.rfind("/api/v1/", 0) != 0) {
    if (!servesDevIdentityProvider_ || header.path.rfind("/oidc/", 0) != 0)
      gate.refusal = errorResponse(404, "NOT_FOUND", "not found");
    co_return gate;
  }
  gate.api = true;
  try {
    gate.route = ApiRoute::resolve(header.method, header.path);
    if (gate.route.needsDevice()) {
      gate.device = co_await authenticate(header.authorization);
      if (!gate.device) gate.refusal = errorResponse(401, "UNAUTHORIZED", "missing, unknown or revoked token");
    }
  } catch (const ApiError& e) {
    gate.refusal = refusalOf(e);
  } catch (const StorageUnavailable& e) {
    std::cerr << "velmo-notes-service: cannot check a token: " << e.what() << '\n';
    gate.refusal =
        errorResponse(503, "UNAVAILABLE", "the storage cannot answer now", apiConfig_.unavailableRetryAfterSeconds);
  }
  co_return gate;
}

asio::awaitable<HttpResponse> ServiceCore::serve(HttpRequest request, const RequestGate& gate) {
  if (!gate.api) co_return serveIdentityProvider(request);
  HttpResponse response = co_await serveApi(request, gate);
  publishEffects(response);
  co_return response;
}

HttpResponse ServiceCore::serveIdentityProvider(const HttpRequest& request) {
  // Requests are not the only callers: fetchJson comes here too when the issuer is this service,
  // so the two can overlap.
  const std::lock_guard lock(oidcMutex_);
  return oidc_.handle(request);
}

asio::awaitable<HttpResponse> ServiceCore::serveApi(const HttpRequest& request, const RequestGate& gate) {
  const AccountId account = gate.device ? gate.device->accountId : 0;
  // Kept as a lambda because the same request may have to run twice, the second time with newer
  // keys.
  const auto answer = [&]() {
    return pool_->run(account, gate.route.access(), [this, &request, &gate](Storage& storage) {
      return ApiService(storage, issuerKeys_, apiConfig_).handle(request, gate.route, gate.device);
    });
  };
  try {
    const bool signIn = gate.route.endpoint == ApiRoute::Endpoint::signIn;
    if (signIn) co_await ensureKeys(kKeysMaxAgeMs);
    HttpResponse response = co_await answer();
    // The first response is replaced whole, so only the effects of the second are published. There
    // is one retry at most; with keys fetched 10 seconds ago it runs against the same keys.
    if (response.wantsFreshKeys) {
      co_await ensureKeys(kKeysMinRefreshMs);
      response = co_await answer();
    }
    co_return response;
  } catch (const ApiError& e) {
    co_return refusalOf(e);
  }
}

void ServiceCore::publishEffects(const HttpResponse& response) {
  for (const auto& e : response.events)
    relay_->publish(e);
  for (const auto& d : response.closeDevices) {
    touches_.forget(d);
    relay_->closeDevice(d);
  }
}

asio::awaitable<void> ServiceCore::ensureKeys(std::int64_t maxAgeMs) {
  // Running on the strand keeps keysFetching_ and keysFetchedAt_ free of races without a lock.
  co_await asio::co_spawn(keyStrand_, ensureKeysOnStrand(maxAgeMs), asio::use_awaitable);
}

asio::awaitable<void> ServiceCore::ensureKeysOnStrand(std::int64_t maxAgeMs) {
  // The timer never expires and serves as a signal: cancelling it wakes the waiters. Each holds
  // its own shared_ptr, so the timer outlives the fetch. The loop checks again because another
  // waiter may have started a new fetch first.
  while (keysFetching_) {
    const auto fetching = keysFetching_;
    co_await fetching->async_wait(kAwait);
  }
  // Also spares a woken waiter its own fetch when the one it waited for succeeded. After a failure
  // the old time stands, so the waiter may try again.
  if (!issuerKeys_.empty() && codec::nowMs() - keysFetchedAt_ <= maxAgeMs) co_return;
  keysFetching_ = std::make_shared<asio::steady_timer>(keyStrand_, asio::steady_timer::time_point::max());
  co_await refreshKeys();
  // Moving empties keysFetching_ before the waiters wake; otherwise they would find the finished
  // fetch and wait on it again.
  const auto fetched = std::move(keysFetching_);
  fetched->cancel();
}

// The issuer's documents; our own are read in-process, anything else over the network.
asio::awaitable<std::optional<boost::json::object>> ServiceCore::fetchJson(const std::string& url) {
  std::optional<std::string> body;
  const std::string own = publicUrl_ + "/oidc/";
  if (servesDevIdentityProvider_ && url.rfind(own, 0) == 0) {
    HttpRequest local;
    local.method = "GET";
    // Keeps the slash: what follows publicUrl_ may be /oidc/x?a=1, which becomes path /oidc/x and
    // query a=1.
    local.path = url.substr(publicUrl_.size());
    const auto q = local.path.find('?');
    if (q != std::string::npos) {
      local.query = local.path.substr(q + 1);
      local.path.resize(q);
    }
    HttpResponse r = serveIdentityProvider(local);
    if (r.status == 200) body = std::move(r.body);
  } else {
    body = co_await httpGet(url);
  }
  if (!body) co_return std::nullopt;
  auto json = parseJson(*body);
  if (!json || !json->is_object()) co_return std::nullopt;
  co_return std::move(json->as_object());
}

asio::awaitable<void> ServiceCore::refreshKeys() {
  const std::string& issuer = apiConfig_.issuer;
  const auto discovery = co_await fetchJson(issuer + "/.well-known/openid-configuration");
  const auto* issuerValue = discovery ? discovery->if_contains("issuer") : nullptr;
  const auto* jwksUri = discovery ? discovery->if_contains("jwks_uri") : nullptr;
  // The document must name exactly the configured issuer, so keys published for a different one
  // are not taken over.
  if (!issuerValue || !issuerValue->is_string() || issuerValue->get_string() != issuer || !jwksUri ||
      !jwksUri->is_string()) {
    std::cerr << "velmo-notes-service: cannot read the discovery document of " << issuer << '\n';
    co_return;
  }
  const std::string jwksUrl(jwksUri->get_string());
  if (const auto url = parseWebUrl(jwksUrl); !url || !isTrustworthyTransport(*url)) {
    std::cerr << "velmo-notes-service: refusing the signing keys of " << issuer
              << ": its jwks_uri is not an https:// address\n";
    co_return;
  }
  const auto jwks = co_await fetchJson(jwksUrl);
  if (!jwks) {
    std::cerr << "velmo-notes-service: cannot read the signing keys of " << issuer << '\n';
    co_return;
  }
  // Reached only when every step above worked. Any failure is logged and leaves the earlier keys
  // and their time in place, so sign-ins go on with those.
  issuerKeys_.replace(*jwks);
  keysFetchedAt_ = codec::nowMs();
}

} // namespace velmo::service
