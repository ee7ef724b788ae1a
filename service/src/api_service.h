#pragma once

#include "http_message.h"
#include "jwks_key_set.h"
#include "storage.h"
#include "storage_pool.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace velmo::service {

struct ApiConfig {
  std::string issuer;                   // the only issuer whose id tokens sign a device in
  std::int64_t handoverTtlMs = 300'000; // how long a handover request stays answerable
  int pageSize = 500;                   // items per pull page
  // A device token expires this long after the device was last seen: only a device unused for a year is signed
  // out (or one removed by its user).
  std::int64_t tokenLifetimeMs = 365LL * 24 * 3600 * 1000;
  // Last-seen time and expiry are written at most this often per device, not on every request.
  std::int64_t touchIntervalMs = 60'000;
  // When to ask again after the storage could not answer (a timeout, the database away) and after a quota refusal.
  int unavailableRetryAfterSeconds = 2;
  int quotaRetryAfterSeconds = 3600;
};

inline constexpr std::size_t kMaxBlobBytes = 26'214'440;
inline constexpr std::size_t kMaxJsonBodyBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxChangesPerPush = 200;
// A pull page stops growing once its ciphertexts pass this size (the item that crosses it still comes along), so
// with single items bounded by kMaxJsonBodyBytes a page never grows past about 12 MiB, whatever the page size.
inline constexpr std::size_t kPageBudgetBytes = 8 * 1024 * 1024;

// Which endpoint a request names, found from its method and path alone (no storage), so that a request is refused
// before its body is read.
struct ApiRoute {
  enum class Endpoint {
    signIn,
    signOut,
    getVault,
    putVault,
    pull,
    push,
    putBlob,
    getBlob,
    listDevices,
    removeDevice,
    createHandover,
    pendingHandovers,
    handoverState,
    advanceHandover,
  };
  Endpoint endpoint = Endpoint::signIn;
  std::string id;                                       // blob, device or handover id
  HandoverStep::Kind step = HandoverStep::Kind::answer; // advanceHandover

  // Throws ApiError 404 or 405 for a request no endpoint takes.
  static ApiRoute resolve(const std::string& method, const std::string& path);
  // Every endpoint but the sign-in exchange needs a device's token.
  bool needsDevice() const { return endpoint != Endpoint::signIn; }
  StorageAccess access() const;
};

// The "/api/v1" endpoints: checks every input, the caller's token and account, and talks to the storage. One object
// serves one call on one storage thread; it keeps nothing between calls.
class ApiService {
public:
  ApiService(Storage& storage, const JwksKeySet& issuerKeys, ApiConfig config);

  // The answer to one request; `device` is the caller, already authenticated, when the route needs one. Errors
  // become error answers (those that may pass with "Retry-After").
  HttpResponse handle(const HttpRequest& request, const ApiRoute& route, const std::optional<DeviceAuth>& device);
  // Route, caller and answer in one go, on the calling thread (the server splits these steps to refuse early).
  HttpResponse handle(const HttpRequest& request);
  // Resolves an "Authorization" header to the device it belongs to; only reads.
  std::optional<DeviceAuth> authenticate(const std::string& authorization);
  // Records that the device was seen now and moves its token's expiry on (it slides with use).
  void touch(const DeviceAuth& device);

  const ApiConfig& config() const { return config_; }

private:
  HttpResponse route(const HttpRequest& request, const ApiRoute& route, const std::optional<DeviceAuth>& device);
  HttpResponse signIn(const HttpRequest& request);
  HttpResponse signOut(const DeviceAuth& auth);
  HttpResponse getVault(const DeviceAuth& auth);
  HttpResponse putVault(const DeviceAuth& auth, const HttpRequest& request);
  HttpResponse pull(const DeviceAuth& auth, const HttpRequest& request);
  HttpResponse push(const DeviceAuth& auth, const HttpRequest& request);
  HttpResponse putBlob(const DeviceAuth& auth, const std::string& id, const HttpRequest& request);
  HttpResponse getBlob(const DeviceAuth& auth, const std::string& id);
  HttpResponse listDevices(const DeviceAuth& auth);
  HttpResponse removeDevice(const DeviceAuth& auth, const std::string& id);
  HttpResponse createHandover(const DeviceAuth& auth, const HttpRequest& request);
  HttpResponse pendingHandovers(const DeviceAuth& auth);
  HttpResponse handoverState(const DeviceAuth& auth, const std::string& id);
  HttpResponse advanceHandover(const DeviceAuth& auth, const std::string& id, HandoverStep::Kind kind,
                               const HttpRequest& request);

  Storage& storage_;
  const JwksKeySet& issuerKeys_;
  ApiConfig config_;
};

// An error answer {"error":{"code","message"}}, with "Retry-After" when it is given.
HttpResponse errorResponse(int status, const std::string& code, const std::string& message, int retryAfterSeconds = 0);

} // namespace velmo::service
