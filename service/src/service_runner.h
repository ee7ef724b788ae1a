#pragma once

namespace velmo::service {

struct ServiceOptions;

// Opens the storage and keys, listens, and serves until SIGINT or SIGTERM; returns the exit code.
int runService(const ServiceOptions& options);

} // namespace velmo::service
