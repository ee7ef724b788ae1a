#pragma once

#include "service_client.h"
#include "service_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace velmo::service::testkit {

// Starts a fresh service per test; small pull pages so that paging shows with a few items.
class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { service = std::make_unique<ServiceProcess>(std::vector<std::string>{"--page-size", "3"}); }

  unsigned short port() const { return service->port(); }
  SignedInDevice device(const std::string& user, const std::string& name) { return signIn(port(), user, name); }
  std::unique_ptr<HttpClient> client(const SignedInDevice& d) { return std::make_unique<HttpClient>(port(), d.token); }

  static nlohmann::json change(const std::string& id, std::int64_t baseRev, const std::string& plaintext,
                               const std::string& kind = "note") {
    return {{"id", id}, {"kind", kind}, {"baseRev", baseRev}, {"ciphertext", base64(plaintext)}, {"deleted", false}};
  }
  static nlohmann::json tombstone(const std::string& id, std::int64_t baseRev, const std::string& kind = "note") {
    return {{"id", id}, {"kind", kind}, {"baseRev", baseRev}, {"ciphertext", nullptr}, {"deleted", true}};
  }
  static nlohmann::json push(HttpClient& c, const nlohmann::json& changes) {
    const auto r = c.send("POST", "/api/v1/sync/push", {{"changes", changes}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["results"];
  }

  std::unique_ptr<ServiceProcess> service;
};

}  // namespace velmo::service::testkit
