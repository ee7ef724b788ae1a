/*
 * Turns the command line into options, or into a text for the user when something is wrong. Each
 * flag is checked on its own as it is read; rules that involve several flags run after the loop,
 * since flags may come in any order. Whether the service can be reached from other machines
 * decides if it may start without an issuer.
 */
#include "service_options.h"

#include <charconv>

namespace velmo::service {
namespace {

// The whole text must be the number: "80x" stops before the end and fails, and 70000 does not fit
// a 16-bit port. On failure `out` keeps its old value.
template <typename T> bool parseNumber(const std::string& text, T& out, T min, T max) {
  T value{};
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || value < min || value > max) return false;
  out = value;
  return true;
}

// Callers append paths such as "/oidc", which would otherwise get a double slash. A value made
// only of slashes becomes empty and then counts as not given.
std::string trimSlash(std::string url) {
  while (!url.empty() && url.back() == '/')
    url.pop_back();
  return url;
}

// What makes the service reachable from other machines, for the refusal to start.
std::string publicPlace(const ServiceOptions& o) {
  if (!isLoopbackHost(o.host)) return "the public listen address " + o.host;
  return "the public URL " + o.publicUrl;
}

} // namespace

std::string usage() {
  return "usage: velmo-notes-service --listen HOST:PORT --data DIR [--issuer URL] [--public-url URL]\n"
         "                           [--postgres CONNINFO] [--handover-ttl SECONDS] [--page-size N]\n"
         "                           [--dev-identity-provider]\n";
}

bool isPublicFacing(const ServiceOptions& options) {
  if (!isLoopbackHost(options.host)) return true;
  if (options.publicUrl.empty()) return false;
  const auto url = parseWebUrl(options.publicUrl);
  // A URL that cannot be parsed counts as public, so it does not switch the development provider
  // on.
  return !url || !isLoopbackHost(url->host);
}

bool servesDevIdentityProvider(const ServiceOptions& options) {
  return options.devIdentityProvider || !isPublicFacing(options);
}

std::variant<ServiceOptions, std::string> parseOptions(int argc, const char* const* argv) {
  ServiceOptions o;
  bool haveListen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    // The help text comes back through the same string alternative as an error, so the type alone
    // does not tell them apart.
    if (flag == "--help" || flag == "-h") return usage();
    if (flag == "--dev-identity-provider") {
      o.devIdentityProvider = true;
      continue;
    }
    // From here on each flag takes the next argument as its value, so a flag without one must be
    // handled above this line.
    if (i + 1 >= argc) return "missing value for " + flag;
    const std::string value = argv[++i];
    if (flag == "--listen") {
      // The last colon separates the port because an IPv6 host has colons of its own: "[::1]:8080"
      // gives the host "[::1]", whose brackets are then removed, and the port 8080.
      const auto colon = value.rfind(':');
      if (colon == std::string::npos || colon == 0) return "--listen needs HOST:PORT";
      o.host = value.substr(0, colon);
      if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
        o.host = o.host.substr(1, o.host.size() - 2);
      // Port 0 is allowed and lets the system choose a free port.
      if (!parseNumber<std::uint16_t>(value.substr(colon + 1), o.port, 0, 65535)) return "bad port in --listen";
      haveListen = true;
    } else if (flag == "--data") {
      o.dataDir = value;
    } else if (flag == "--issuer") {
      o.issuer = trimSlash(value);
    } else if (flag == "--public-url") {
      o.publicUrl = trimSlash(value);
    } else if (flag == "--postgres") {
      o.postgres = value;
    } else if (flag == "--handover-ttl") {
      if (!parseNumber<std::int64_t>(value, o.handoverTtlSeconds, 1, 86400)) return "bad --handover-ttl";
    } else if (flag == "--page-size") {
      if (!parseNumber<int>(value, o.pageSize, 1, 100000)) return "bad --page-size";
    } else {
      return "unknown option " + flag;
    }
  }
  if (!haveListen) return "--listen is required";
  // Even with PostgreSQL the folder keeps the development identity provider's signing key.
  if (o.dataDir.empty()) return "--data is required";
  if (!o.publicUrl.empty() && !parseWebUrl(o.publicUrl))
    return "--public-url must be an http:// or https:// URL: " + o.publicUrl;
  // The issuer's key set decides who signs in; fetched over plain http from elsewhere, anyone on the way could
  // replace it.
  if (const auto issuer = parseWebUrl(o.issuer); !o.issuer.empty() && (!issuer || !isTrustworthyTransport(*issuer)))
    return "--issuer must be an https:// URL (plain http:// only for an issuer on this machine): " + o.issuer;
  // Runs last because it depends on the host, the public URL and the development flag together.
  if (o.issuer.empty() && !servesDevIdentityProvider(o))
    return "refusing to serve " + publicPlace(o) +
           " without --issuer: the built-in development identity provider would let anyone sign in as anyone. "
           "Give the URL of your identity provider with --issuer, or pass --dev-identity-provider to serve the "
           "development one anyway";
  return o;
}

} // namespace velmo::service
