#include "api_service.h"
#include "codec.h"
#include "jwks_key_set.h"
#include "reliability/fuzz/fuzz_targets.h"
#include "sqlite_storage.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace velmo::fuzz {
namespace {

constexpr const char* kToken = "fuzz-device-token";

// One service with one signed-in device, kept for the whole run.
struct Service {
  std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("velmo-fuzz-service-" + std::to_string(::getpid()) + ".db");
  std::unique_ptr<service::SqliteStorage> storage;
  service::JwksKeySet keys;
  std::unique_ptr<service::ApiService> api;

  Service() {
    std::filesystem::remove(file);
    storage = std::make_unique<service::SqliteStorage>(file);
    service::NewDevice device;
    device.id = service::codec::newUuid();
    device.name = "Fuzz";
    device.platform = "linux";
    device.publicKey = "AAAA";
    device.tokenHash = service::codec::sha256(kToken);
    device.createdAt = service::codec::nowMs();
    device.expiresAt = device.createdAt + 3'600'000'000LL;
    storage->signIn("fuzz-account", std::string("Fuzz"), device);
    api = std::make_unique<service::ApiService>(*storage, keys, service::ApiConfig{"http://127.0.0.1:9/oidc"});
  }
  ~Service() { std::filesystem::remove(file); }
};

// Takes the next line off `rest`.
std::string line(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string taken(rest.substr(0, end));
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return taken;
}

} // namespace

// Input: method, target ("/api/v1/...?query"), an authorization line ("*" = the signed-in device's bearer token),
// a content type, each on a line of its own; the rest is the body.
int serviceRequest(const std::uint8_t* data, std::size_t size) {
  static Service service;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  service::HttpRequest request;
  request.method = line(rest);
  const std::string target = line(rest);
  const std::size_t question = target.find('?');
  request.path = target.substr(0, question);
  request.query = question == std::string::npos ? std::string() : target.substr(question + 1);
  request.authorization = line(rest);
  if (request.authorization == "*") request.authorization = std::string("Bearer ") + kToken;
  request.contentType = line(rest);
  request.body = std::string(rest);
  const service::HttpResponse response = service.api->handle(request);
  // Bad input is the caller's fault (4xx); a 500 means input reached a failure the service did not foresee.
  if (response.status >= 500) std::abort();
  return 0;
}

} // namespace velmo::fuzz

VELMO_FUZZ_ENTRY(serviceRequest)
