#pragma once

#include "admission.h"
#include "storage.h"
#include "storage_pool.h"
#include "web_url.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace velmo::service {

struct ServiceOptions {
  std::string host; // as given; IPv6 without brackets
  std::uint16_t port = 0;
  std::filesystem::path dataDir;
  std::string issuer;    // empty: <publicUrl>/oidc
  std::string publicUrl; // empty: http://<host>:<bound port>
  std::optional<std::string> postgres;
  std::int64_t handoverTtlSeconds = 300;
  int pageSize = 500;
  // Serve the development identity provider although the service listens on a public address.
  bool devIdentityProvider = false;

  int ioThreads = 0;      // 0: one per core
  int storageThreads = 0; // PostgreSQL connections, or SQLite readers beside the one writer; 0: one per core
  int dbConnectTimeoutSeconds = 5;
  int dbStatementTimeoutMs = 10'000;
  int dbLockTimeoutMs = 3'000; // PostgreSQL's lock_timeout; SQLite's wait for the write lock
  AdmissionLimits admission;
  std::size_t channelsPerAccount = 100;
  StoragePoolLimits storagePool;
  AccountQuotas quotas;
  int shutdownGraceSeconds = 10; // how long requests in flight may take to finish after SIGTERM

  int effectiveIoThreads() const;
  int effectiveStorageThreads() const;
};

// Whether other machines reach the service: it listens on an address that is not loopback, or its public URL names
// another host (a reverse proxy on this machine forwards to it).
bool isPublicFacing(const ServiceOptions& options);
// The development identity provider signs anyone in under any name, so it is served only where nobody else can
// reach it, unless asked for explicitly.
bool servesDevIdentityProvider(const ServiceOptions& options);

std::string usage();
// The options, or the text of what is wrong with the command line.
std::variant<ServiceOptions, std::string> parseOptions(int argc, const char* const* argv);

} // namespace velmo::service
