#pragma once

#include "http_message.h"
#include "jwks_key_set.h"
#include "storage.h"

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
};

inline constexpr std::size_t kMaxBlobBytes = 26'214'440;
inline constexpr std::size_t kMaxJsonBodyBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxChangesPerPush = 200;
// A pull page stops growing once its ciphertexts pass this size (the item that crosses it still comes along), so
// with single items bounded by kMaxJsonBodyBytes a page never grows past about 12 MiB, whatever the page size.
inline constexpr std::size_t kPageBudgetBytes = 8 * 1024 * 1024;

// The "/api/v1" endpoints: checks every input, the caller's token and account, and talks to the storage.
class ApiService {
public:
  ApiService(Storage& storage, const JwksKeySet& issuerKeys, ApiConfig config);

  HttpResponse handle(const HttpRequest& request);
  // Resolves an "Authorization" header to the device it belongs to (for the live channel's handshake).
  std::optional<DeviceAuth> authenticate(const std::string& authorization);

  const ApiConfig& config() const { return config_; }

private:
  HttpResponse route(const HttpRequest& request);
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

  DeviceAuth requireAuth(const HttpRequest& request);

  Storage& storage_;
  const JwksKeySet& issuerKeys_;
  ApiConfig config_;
  std::map<std::string, std::int64_t> lastTouch_; // device id → when its last-seen time was written
};

} // namespace velmo::service
