/*
 * Chooses storage and live relay by the same test, whether a PostgreSQL connection string was
 * given, so the two match: a shared database comes with the notifier that reaches other processes,
 * and a local database file with a relay to this process's hub.
 */
#include "service_backend.h"

#include "pg_notifier.h"
#include "postgres_storage.h"
#include "service_options.h"
#include "sqlite_storage.h"

namespace velmo::service {

std::unique_ptr<Storage> openStorage(const ServiceOptions& options) {
  if (options.postgres) return std::make_unique<PostgresStorage>(*options.postgres);
  return std::make_unique<SqliteStorage>(options.dataDir / "service.db");
}

std::shared_ptr<LiveRelay> openLiveRelay(const ServiceOptions& options, boost::asio::any_io_executor executor,
                                         LiveHub& hub) {
  if (!options.postgres) return std::make_shared<LocalRelay>(hub);
  auto notifier = std::make_shared<PgNotifier>(std::move(executor), *options.postgres, hub);
  notifier->start();
  return notifier;
}

} // namespace velmo::service
