/*
 * Turns the command line into a ServiceOptions value or a text to show instead, and settles
 * whether the development identity provider is served. Single flags are checked while the
 * arguments are walked; rules that combine host, public URL and issuer wait until after the loop,
 * because the flags may come in any order. Numeric flags live in one table that feeds both the
 * parser and the usage text, so a new entry there is parsed, range-checked and listed without
 * further code.
 */
#include "service_options.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <thread>
#include <vector>

namespace velmo::service {
namespace {

// The whole text must be one number: "80x", an empty string and a value that overflows T all fail,
// and so does one outside min to max, both of which are allowed. `out` is written on success only,
// so a failed parse leaves the default in place.
template <typename T> bool parseNumber(const std::string& text, T& out, T min, T max) {
  T value{};
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size() || value < min || value > max) return false;
  out = value;
  return true;
}

// Paths such as "/oidc" are appended to these URLs, so a trailing slash would double up:
// ".../notes//" becomes ".../notes".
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

// hardware_concurrency() may return 0 when the count is unknown; the thread counts built on this
// must be at least 1.
int cores() {
  return std::max(1, int(std::thread::hardware_concurrency()));
}

} // namespace

// The flag's smallest value is 1, so 0 can only mean that it was not given.
int ServiceOptions::effectiveIoThreads() const {
  return ioThreads > 0 ? ioThreads : cores();
}

// The cap of 16 holds for the default only: 64 cores give 16 threads and 4 cores give 4, while
// --storage-threads may ask for up to 256.
int ServiceOptions::effectiveStorageThreads() const {
  // Each PostgreSQL connection is a server process: a big machine should not take a whole server's share.
  return storageThreads > 0 ? storageThreads : std::min(cores(), 16);
}

namespace {

// A numeric flag: its name, where it goes, and what it may be.
struct NumberFlag {
  const char* name;
  // Both bounds are inclusive and in the flag's own unit, so MiB for the MiB flags, before `set`
  // converts to bytes.
  std::int64_t min;
  std::int64_t max;
  // Called only with a value already inside min to max; that is what keeps the narrowing casts in
  // the table lossless.
  std::function<void(ServiceOptions&, std::int64_t)> set;
};

// Built on the first call and shared from then on. parseOptions takes begin() and end() from
// separate calls, which works only because each call returns the same vector.
const std::vector<NumberFlag>& numberFlags() {
  // The upper bounds of the MiB flags keep `v * kMiB` from overflowing: the blob quota stops at
  // INT64_MAX / kMiB / 2, so its byte count stays within half the range.
  constexpr std::int64_t kMiB = 1024 * 1024;
  static const std::vector<NumberFlag> flags = {
      {"--handover-ttl", 1, 86400, [](ServiceOptions& o, std::int64_t v) { o.handoverTtlSeconds = v; }},
      {"--page-size", 1, 100000, [](ServiceOptions& o, std::int64_t v) { o.pageSize = int(v); }},
      {"--io-threads", 1, 1024, [](ServiceOptions& o, std::int64_t v) { o.ioThreads = int(v); }},
      {"--storage-threads", 1, 256, [](ServiceOptions& o, std::int64_t v) { o.storageThreads = int(v); }},
      {"--db-connect-timeout", 1, 600, [](ServiceOptions& o, std::int64_t v) { o.dbConnectTimeoutSeconds = int(v); }},
      {"--db-statement-timeout", 100, 3'600'000,
       [](ServiceOptions& o, std::int64_t v) { o.dbStatementTimeoutMs = int(v); }},
      {"--db-lock-timeout", 10, 3'600'000, [](ServiceOptions& o, std::int64_t v) { o.dbLockTimeoutMs = int(v); }},
      {"--max-connections", 1, 10'000'000,
       [](ServiceOptions& o, std::int64_t v) { o.admission.connections = std::size_t(v); }},
      {"--max-connections-per-peer", 0, 10'000'000,
       [](ServiceOptions& o, std::int64_t v) { o.admission.connectionsPerPeer = std::size_t(v); }},
      // At least one whole blob must fit.
      {"--max-body-mib-in-flight", 26, 1'000'000,
       [](ServiceOptions& o, std::int64_t v) { o.admission.bodyBytesInFlight = std::size_t(v * kMiB); }},
      {"--max-channels-per-account", 1, 1'000'000,
       [](ServiceOptions& o, std::int64_t v) { o.channelsPerAccount = std::size_t(v); }},
      {"--account-concurrency", 1, 256, [](ServiceOptions& o, std::int64_t v) { o.storagePool.perAccount = int(v); }},
      {"--storage-queue", 1, 10'000'000,
       [](ServiceOptions& o, std::int64_t v) { o.storagePool.queued = std::size_t(v); }},
      {"--quota-items", 1, INT64_MAX / 2, [](ServiceOptions& o, std::int64_t v) { o.quotas.items = v; }},
      {"--quota-blob-mib", 1, INT64_MAX / kMiB / 2,
       [](ServiceOptions& o, std::int64_t v) { o.quotas.blobBytes = v * kMiB; }},
      {"--quota-handovers-per-hour", 1, 1'000'000,
       [](ServiceOptions& o, std::int64_t v) { o.quotas.handoversPerHour = v; }},
      {"--shutdown-grace", 0, 3600, [](ServiceOptions& o, std::int64_t v) { o.shutdownGraceSeconds = int(v); }},
  };
  return flags;
}

} // namespace

// The flags with their own branches in parseOptions are written out by hand and must be kept in
// step with it; the numeric ones are appended from the table.
std::string usage() {
  std::string text = "usage: velmo-notes-service --listen HOST:PORT --data DIR [--issuer URL] [--public-url URL]\n"
                     "                           [--postgres CONNINFO] [--dev-identity-provider]\n"
                     "                          ";
  for (const auto& flag : numberFlags())
    text += std::string(" [") + flag.name + " N]";
  return text + "\n";
}

bool isPublicFacing(const ServiceOptions& options) {
  if (!isLoopbackHost(options.host)) return true;
  if (options.publicUrl.empty()) return false;
  const auto url = parseWebUrl(options.publicUrl);
  // A public URL that cannot be parsed counts as public, so doubt withholds the development
  // identity provider instead of serving it.
  return !url || !isLoopbackHost(url->host);
}

// The issuer plays no part here: a service that is not public-facing gets true even when --issuer
// is given.
bool servesDevIdentityProvider(const ServiceOptions& options) {
  return options.devIdentityProvider || !isPublicFacing(options);
}

// Stops at the first problem found. A flag given twice keeps its last value.
std::variant<ServiceOptions, std::string> parseOptions(int argc, const char* const* argv) {
  ServiceOptions o;
  bool haveListen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    // The usage text travels in the same alternative as an error, so the caller cannot tell the
    // two apart by type.
    if (flag == "--help" || flag == "-h") return usage();
    if (flag == "--dev-identity-provider") {
      o.devIdentityProvider = true;
      continue;
    }
    // From here on each flag takes the next argument as its value, even one that begins with
    // dashes.
    if (i + 1 >= argc) return "missing value for " + flag;
    const std::string value = argv[++i];
    if (flag == "--listen") {
      // The last colon splits host from port, because an IPv6 host has colons of its own:
      // "[::1]:8080" gives "[::1]" and 8080, and the brackets are then removed.
      const auto colon = value.rfind(':');
      if (colon == std::string::npos || colon == 0) return "--listen needs HOST:PORT";
      o.host = value.substr(0, colon);
      if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
        o.host = o.host.substr(1, o.host.size() - 2);
      // Port 0 is allowed and lets the system pick a free one; runService reads the real port back
      // after binding.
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
    } else if (const auto number = std::find_if(numberFlags().begin(), numberFlags().end(),
                                                [&flag](const NumberFlag& f) { return flag == f.name; });
               number != numberFlags().end()) {
      std::int64_t n = 0;
      if (!parseNumber<std::int64_t>(value, n, number->min, number->max))
        return "bad " + flag + " (" + std::to_string(number->min) + " to " + std::to_string(number->max) + ")";
      number->set(o, n);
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
  // An empty issuer means sign-in relies on the development provider, so a public service without
  // one must opt in. For example, a loopback host whose public URL names another machine is
  // refused here, and publicPlace then blames the URL, not the listen address.
  if (o.issuer.empty() && !servesDevIdentityProvider(o))
    return "refusing to serve " + publicPlace(o) +
           " without --issuer: the built-in development identity provider would let anyone sign in as anyone. "
           "Give the URL of your identity provider with --issuer, or pass --dev-identity-provider to serve the "
           "development one anyway";
  return o;
}

} // namespace velmo::service
