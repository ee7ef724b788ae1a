#pragma once

#include "live_relay.h"
#include "storage.h"

#include <boost/asio/any_io_executor.hpp>
#include <memory>

namespace velmo::service {

struct ServiceOptions;

// The storage the options name: PostgreSQL with --postgres, else SQLite in the data folder.
std::unique_ptr<Storage> openStorage(const ServiceOptions& options);
// How live events reach every channel: through PostgreSQL to the other processes that share the database, or
// straight to this process's own channels.
std::shared_ptr<LiveRelay> openLiveRelay(const ServiceOptions& options, boost::asio::any_io_executor executor,
                                         LiveHub& hub);

} // namespace velmo::service
