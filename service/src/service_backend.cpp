/*
 * Chooses between PostgreSQL and SQLite from the options, once for storage and once for live
 * events. Both choices test the same option, so a shared database comes with the notifier and a
 * local file with the in-process relay. The PostgreSQL storages and the notifier also get the same
 * timeouts.
 */
#include "service_backend.h"

#include "pg_notifier.h"
#include "postgres_storage.h"
#include "service_options.h"
#include "sqlite_storage.h"

namespace velmo::service {

namespace {

PgTimeouts pgTimeouts(const ServiceOptions& options) {
  PgTimeouts t;
  t.connectSeconds = options.dbConnectTimeoutSeconds;
  t.statementMs = options.dbStatementTimeoutMs;
  t.lockMs = options.dbLockTimeoutMs;
  return t;
}

} // namespace

std::unique_ptr<StoragePool> openStoragePool(const ServiceOptions& options) {
  std::vector<std::unique_ptr<Storage>> writers;
  std::vector<std::unique_ptr<Storage>> readers;
  const int threads = options.effectiveStorageThreads();
  if (options.postgres) {
    // Storages are built one after another, so the first has finished migrating before the second
    // connects. All of them are writers; the reader list stays empty.
    for (int i = 0; i < threads; ++i)
      writers.push_back(
          std::make_unique<PostgresStorage>(*options.postgres, pgTimeouts(options), options.quotas, i == 0));
  } else {
    const SqliteTimeouts timeouts{options.dbLockTimeoutMs, options.dbStatementTimeoutMs};
    const auto file = options.dataDir / "service.db";
    writers.push_back(std::make_unique<SqliteStorage>(file, timeouts, options.quotas, true));
    // Readers come on top of the writer: 4 threads give 4 readers and 1 writer.
    for (int i = 0; i < threads; ++i)
      readers.push_back(std::make_unique<SqliteStorage>(file, timeouts, options.quotas, false));
  }
  return std::make_unique<StoragePool>(std::move(writers), std::move(readers), options.storagePool);
}

std::shared_ptr<LiveRelay> openLiveRelay(const ServiceOptions& options, boost::asio::any_io_executor executor,
                                         LiveHub& hub) {
  if (!options.postgres) return std::make_shared<LocalRelay>(hub);
  auto notifier = std::make_shared<PgNotifier>(std::move(executor), *options.postgres, pgTimeouts(options), hub);
  notifier->start();
  return notifier;
}

} // namespace velmo::service
