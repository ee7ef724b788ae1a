#pragma once

#include "postgres_cluster.h"
#include "service_client.h"
#include "service_process.h"

#include <boost/json.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace velmo::service::testkit {

enum class StorageKind { sqlite, postgres };

inline auto everyStorage() {
  return ::testing::Values(StorageKind::sqlite, StorageKind::postgres);
}
inline std::string storageName(const ::testing::TestParamInfo<StorageKind>& info) {
  return info.param == StorageKind::sqlite ? "sqlite" : "postgres";
}

// Starts a fresh service per test on the storage of the test's parameter (SQLite for a test that has none);
// small pull pages so that paging shows with a few items.
class ServiceTest : public ::testing::TestWithParam<StorageKind> {
protected:
  void SetUp() override { service = startService({"--page-size", "3"}); }

  StorageKind storage() const {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info && info->value_param() ? GetParam() : StorageKind::sqlite;
  }
  // Another service on this test's kind of storage; on PostgreSQL with a database of its own.
  std::unique_ptr<ServiceProcess> startService(std::vector<std::string> args) {
    if (storage() == StorageKind::postgres) {
      databases_.push_back(std::make_unique<PostgresDatabase>());
      args.insert(args.end(), {"--postgres", databases_.back()->conninfo()});
    }
    return std::make_unique<ServiceProcess>(args);
  }

  // The database of the first service on PostgreSQL; nothing on SQLite.
  const PostgresDatabase* database() const { return databases_.empty() ? nullptr : databases_.front().get(); }
  unsigned short port() const { return service->port(); }
  SignedInDevice device(const std::string& user, const std::string& name) { return signIn(port(), user, name); }
  std::unique_ptr<HttpClient> client(const SignedInDevice& d) { return std::make_unique<HttpClient>(port(), d.token); }

  static boost::json::object change(const std::string& id, std::int64_t baseRev, const std::string& plaintext,
                                    const std::string& kind = "note") {
    return {{"id", id}, {"kind", kind}, {"baseRev", baseRev}, {"ciphertext", base64(plaintext)}, {"deleted", false}};
  }
  static boost::json::object tombstone(const std::string& id, std::int64_t baseRev, const std::string& kind = "note") {
    return {{"id", id}, {"kind", kind}, {"baseRev", baseRev}, {"ciphertext", nullptr}, {"deleted", true}};
  }
  static boost::json::array push(HttpClient& c, const boost::json::array& changes) {
    const auto r = c.send("POST", "/api/v1/sync/push", {{"changes", changes}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json().at("results").as_array();
  }

private:
  std::vector<std::unique_ptr<PostgresDatabase>> databases_; // declared first: outlives every service using it

protected:
  std::unique_ptr<ServiceProcess> service;
};

} // namespace velmo::service::testkit
