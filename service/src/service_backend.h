#pragma once

#include "live_relay.h"
#include "storage_pool.h"

#include <boost/asio/any_io_executor.hpp>
#include <memory>

namespace velmo::service {

struct ServiceOptions;

// The storage the options name, as a pool of connections on threads of their own: PostgreSQL with --postgres (one
// connection per storage thread, the first of them migrating the schema), else SQLite in the data folder (one
// writer and the readers beside it).
std::unique_ptr<StoragePool> openStoragePool(const ServiceOptions& options);
// How live events reach every channel: through PostgreSQL to the other processes that share the database, or
// straight to this process's own channels.
std::shared_ptr<LiveRelay> openLiveRelay(const ServiceOptions& options, boost::asio::any_io_executor executor,
                                         LiveHub& hub);

} // namespace velmo::service
