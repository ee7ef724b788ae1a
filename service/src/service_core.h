#pragma once

#include "admission.h"
#include "api_service.h"
#include "jwks_key_set.h"
#include "live_hub.h"
#include "live_relay.h"
#include "oidc_provider.h"
#include "service_options.h"
#include "signing_key.h"
#include "storage_pool.h"
#include "touch_ledger.h"

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/json/object.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velmo::service {

// What a request may do, decided from its header alone: refused (the answer is ready and the body is never read), or
// let through to its endpoint with the device it comes from.
struct RequestGate {
  std::optional<HttpResponse> refusal;
  bool api = false; // an "/api/v1" endpoint (else the development identity provider)
  ApiRoute route;
  std::optional<DeviceAuth> device;
};

// Everything one service process holds, shared by its I/O threads: the storage pool with the endpoints on top, the
// development identity provider, the issuer's keys, the live channels and what the process lets in.
class ServiceCore {
public:
  ServiceCore(const ServiceOptions& options, const std::string& publicUrl, boost::asio::io_context& ioc);
  ~ServiceCore();

  const ServiceOptions& options() const { return options_; }
  Admission& admission() { return admission_; }
  LiveHub& hub() { return hub_; }

  // The route and the caller of a request whose header is read.
  boost::asio::awaitable<RequestGate> admit(const HttpRequest& header);
  // The answer to a request that passed its gate (its body read); live effects are published.
  boost::asio::awaitable<HttpResponse> serve(HttpRequest request, const RequestGate& gate);
  // The device an "Authorization" header names, looked up on a storage thread (throws ApiError when too much waits).
  boost::asio::awaitable<std::optional<DeviceAuth>> authenticate(const std::string& authorization);

  bool stopping() const { return stopping_.load(); }
  void beginStopping() { stopping_ = true; }
  // Ends the storage threads once nothing is served any more.
  void stopStorage() { pool_->stop(); }

private:
  HttpResponse serveIdentityProvider(const HttpRequest& request);
  boost::asio::awaitable<HttpResponse> serveApi(const HttpRequest& request, const RequestGate& gate);
  // Fetches the issuer's keys unless they are younger than `maxAgeMs`; one fetch at a time, the others wait for it.
  boost::asio::awaitable<void> ensureKeys(std::int64_t maxAgeMs);
  boost::asio::awaitable<void> ensureKeysOnStrand(std::int64_t maxAgeMs);
  boost::asio::awaitable<std::optional<boost::json::object>> fetchJson(const std::string& url);
  boost::asio::awaitable<void> refreshKeys();
  void publishEffects(const HttpResponse& response);

  const ServiceOptions options_;
  ApiConfig apiConfig_;
  std::unique_ptr<StoragePool> pool_;
  SigningKey key_;
  JwksKeySet issuerKeys_;
  std::mutex oidcMutex_;
  OidcProvider oidc_;
  LiveHub hub_;
  std::shared_ptr<LiveRelay> relay_; // after the hub it delivers to
  Admission admission_;
  TouchLedger touches_;
  std::string publicUrl_;
  bool servesDevIdentityProvider_;
  std::atomic<bool> stopping_{false};

  // The issuer's keys are fetched on this strand only.
  boost::asio::strand<boost::asio::io_context::executor_type> keyStrand_;
  std::int64_t keysFetchedAt_ = 0;
  std::shared_ptr<boost::asio::steady_timer> keysFetching_; // cancelled when the fetch in flight ends
};

} // namespace velmo::service
