// A storage that cannot answer in time: the request gets 503 with Retry-After, everything else goes on, and the
// service recovers by itself once the lock is gone. Shutdown lets a request in flight finish.
#include "pg_connection.h"
#include "service_fixture.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <signal.h>
#include <sqlite3.h>

namespace velmo::service::testkit {
namespace {

namespace json = boost::json;
using namespace std::chrono_literals;

// Holds what a push needs, as a long transaction of another client would: SQLite's write lock, or the account
// rows on PostgreSQL.
class HeldLock {
public:
  HeldLock(StorageKind kind, const std::filesystem::path& sqliteFile, const PostgresDatabase* database) {
    if (kind == StorageKind::sqlite) {
      EXPECT_EQ(sqlite3_open(sqliteFile.c_str(), &sqlite_), SQLITE_OK);
      EXPECT_EQ(sqlite3_exec(sqlite_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
      pg_ = std::make_unique<PgConnection>(database->conninfo());
      pg_->exec("BEGIN");
      pg_->exec("SELECT 1 FROM accounts FOR UPDATE");
    }
  }
  ~HeldLock() { release(); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  void release() {
    if (sqlite_) {
      sqlite3_exec(sqlite_, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(sqlite_);
      sqlite_ = nullptr;
    }
    if (pg_) {
      pg_->exec("ROLLBACK");
      pg_.reset();
    }
  }

private:
  sqlite3* sqlite_ = nullptr;
  std::unique_ptr<PgConnection> pg_;
};

class FaultBoundaryTest : public ServiceTest {
protected:
  // Long enough for a request to be still waiting when the lock is released on purpose, short enough to wait out.
  void SetUp() override { service = startService({"--db-lock-timeout", "1500"}); }
  HeldLock holdLock() { return HeldLock(storage(), service->dataDir() / "service.db", database()); }
};

TEST_P(FaultBoundaryTest, aHeldLockGets503WithRetryAfterWhileReadsGoOnAndThenWritesRecover) {
  const SignedInDevice desk = device("fault-user", "Desk");
  auto http = client(desk);
  push(*http, {change(newUuid(), 0, "before")});
  {
    auto lock = holdLock();
    const auto start = std::chrono::steady_clock::now();
    const auto refused =
        http->send("POST", "/api/v1/sync/push", {{"changes", json::array{change(newUuid(), 0, "held")}}});
    EXPECT_EQ(refused.status, 503) << refused.body;
    EXPECT_EQ(refused.errorCode(), "UNAVAILABLE");
    EXPECT_FALSE(refused.header("retry-after").empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "bounded by the lock timeout";
    // Reading needs no lock: pulls and the live channel go on.
    EXPECT_EQ(http->get("/api/v1/sync?since=0").status, 200);
    const WsClient live(port(), desk.token);
    EXPECT_EQ(live.handshakeStatus(), 101);
  }
  const auto page = [&] { return http->get("/api/v1/sync?since=0").json(); };
  EXPECT_EQ(page().at("items").as_array().size(), 1u) << "the refused push left nothing behind";
  push(*http, {change(newUuid(), 0, "after")});
  EXPECT_EQ(page().at("items").as_array().size(), 2u);
}

TEST_P(FaultBoundaryTest, shutdownLetsARequestInFlightFinish) {
  auto http = client(device("drain-user", "Desk"));
  auto lock = holdLock();
  auto pushed = std::async(std::launch::async, [&http] {
    return http->send("POST", "/api/v1/sync/push", {{"changes", json::array{change(newUuid(), 0, "in flight")}}})
        .status;
  });
  std::this_thread::sleep_for(300ms); // the push now waits for the lock
  ::kill(service->pid(), SIGTERM);
  std::this_thread::sleep_for(300ms);
  lock.release();
  EXPECT_EQ(pushed.get(), 200);
  EXPECT_EQ(service->stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Storage, FaultBoundaryTest, everyStorage(), storageName);

} // namespace
} // namespace velmo::service::testkit
