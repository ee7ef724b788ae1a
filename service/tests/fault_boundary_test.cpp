#include "service_fixture.h"

#include <filesystem>
#include <sqlite3.h>

namespace velmo::service::testkit {
namespace {

// Holds the write lock of the service's SQLite database, as a long write of another process would; the service's
// own writes then fail once its busy wait runs out.
class WriteLock {
public:
  explicit WriteLock(const std::filesystem::path& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~WriteLock() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

private:
  sqlite3* db_ = nullptr;
};

class FaultBoundaryTest : public ServiceTest {};

// The first authenticated request of a device records when it was last seen; under the lock that write fails inside
// the live-channel upgrade. Only that connection may drop: the service keeps answering, and the channel opens once
// the database is free again.
TEST_F(FaultBoundaryTest, StorageFailureWhileALiveChannelAuthenticatesDropsOnlyThatConnection) {
  const SignedInDevice desk = device("fault-user", "Desk");
  {
    const WriteLock lock(service->dataDir() / "service.db");
    const WsClient refused(port(), desk.token);
    EXPECT_NE(refused.handshakeStatus(), 101);
  }
  const auto devices = client(desk)->get("/api/v1/devices");
  EXPECT_EQ(devices.status, 200) << devices.body;
  const WsClient live(port(), desk.token);
  EXPECT_EQ(live.handshakeStatus(), 101);
}

} // namespace
} // namespace velmo::service::testkit
