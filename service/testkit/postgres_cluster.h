#pragma once

#include <filesystem>
#include <string>

namespace velmo::service::testkit {

// The PostgreSQL server of a test or benchmark run: the one the test command started (its state folder in
// VELMO_TEST_POSTGRES), or else one this process starts on first use and stops when it exits. A process that
// dies without stopping it leaves nothing behind either: the server's watchdog stops it.
class PostgresCluster {
public:
  // The one server of this process (created on first use, lives until exit).
  static PostgresCluster& instance();
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // Where and as whom to connect, without a database name.
  const std::string& conninfo() const { return conninfo_; }
  // The server's main process (its workers are its children), to account for the CPU time it uses.
  int serverPid() const;

private:
  PostgresCluster();

  std::filesystem::path state_;
  bool ownServer_ = false; // started by this process rather than by the test command
  std::string conninfo_;
};

// A fresh, empty database on that server, dropped (with whatever is still connected to it) when destroyed.
class PostgresDatabase {
public:
  PostgresDatabase();
  ~PostgresDatabase();
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;

  std::string conninfo() const;

private:
  std::string name_;
};

} // namespace velmo::service::testkit
