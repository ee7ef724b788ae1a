// Throughput of push and pull on SQLite and on PostgreSQL, how fast an event crosses from one instance to another
// through PostgreSQL, and the memory an idle live channel costs, measured against the real velmo-notes-service
// over loopback.
#include "postgres_cluster.h"
#include "process_stats.h"
#include "service_client.h"
#include "service_process.h"

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace velmo::service::testkit;
namespace json = boost::json;
using Clock = std::chrono::steady_clock;
using velmo::bench::cpuSeconds;
using velmo::bench::rssKiB;
using velmo::bench::treeCpuSeconds;

// Each measurement starts its own service process, signs devices in and builds the push bodies
// before the clock starts, so the figures cover requests and not their preparation. Push and pull
// run through one client, one request after another, first on SQLite and then on PostgreSQL; the
// event and channel measurements follow. A refused request or a wrong item count throws, and main
// turns that into exit code 1. Figures already printed remain valid, since each is flushed as soon
// as it is known.
constexpr int kItems = 10'000;
// Must divide kItems: 10,000 / 200 gives 50 bodies. With a remainder the integer division would
// push fewer items than kItems, and the count check after the pull would throw.
constexpr int kBatch = 200;
constexpr std::size_t kCiphertextBytes = 1536;
constexpr int kIdleChannels = 2'000;
constexpr int kEventRounds = 200;

void report(const char* name, double value, const char* unit) {
  std::printf("BENCH %s %.1f %s\n", name, value, unit);
  std::fflush(stdout);
}

double seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// `prefix` tells the storages' figures apart: "" for SQLite, "pg_" for PostgreSQL. The per-CPU figures count the
// service's CPU time and that of `databasePid`'s process tree when the storage runs apart (-1: in the service).
void pushAndPull(ServiceProcess& service, const std::string& prefix, int databasePid = -1) {
  // Both readings count from the start of their process, so only the difference between two calls
  // means anything.
  auto usedCpu = [&] { return cpuSeconds(service.pid()) + (databasePid > 0 ? treeCpuSeconds(databasePid) : 0.0); };
  const auto device = signIn(service.port(), "bench", "Bench");
  HttpClient http(service.port(), device.token);

  // Random bytes, base64 and JSON are paid for here, outside the timed part. 1,536 bytes become
  // 2,048 base64 characters, so one body carries about 400 KB of ciphertext.
  std::vector<std::string> bodies;
  for (int b = 0; b < kItems / kBatch; ++b) {
    json::array changes;
    for (int i = 0; i < kBatch; ++i)
      changes.push_back(json::object{{"id", newUuid()},
                                     {"kind", "note"},
                                     {"baseRev", 0},
                                     {"ciphertext", base64(randomBytes(kCiphertextBytes))},
                                     {"deleted", false}});
    bodies.push_back(json::serialize(json::object{{"changes", changes}}));
  }

  auto start = Clock::now();
  double cpu = usedCpu();
  for (const auto& body : bodies) {
    const auto r = http.request("POST", "/api/v1/sync/push", body);
    if (r.status != 200) throw std::runtime_error("push failed: " + r.body);
  }
  report(("service_" + prefix + "push_items_per_s").c_str(), kItems / seconds(start), "items/s");
  report(("service_" + prefix + "push_items_per_service_cpu_s").c_str(), kItems / (usedCpu() - cpu), "items/s");

  // Both baselines are taken anew, or the pull would be charged with the push's time and CPU.
  start = Clock::now();
  cpu = usedCpu();
  std::int64_t since = 0;
  std::size_t pulled = 0;
  // Each page's `rev` becomes the next request's `since`; std::max keeps that cursor from moving
  // backwards. The loop ends on the first page whose `more` is false.
  for (bool more = true; more;) {
    const auto page = http.get("/api/v1/sync?since=" + std::to_string(since)).json();
    pulled += page.at("items").as_array().size();
    since = std::max(since, page.at("rev").as_int64());
    more = page.at("more").as_bool();
  }
  const double elapsed = seconds(start);
  // The account must start out empty: items left from an earlier run would push the count past
  // 10,000 and end the run here.
  if (pulled != std::size_t(kItems)) throw std::runtime_error("pulled " + std::to_string(pulled) + " items");
  report(("service_" + prefix + "pull_items_per_s").c_str(), kItems / elapsed, "items/s");
  report(("service_" + prefix + "pull_items_per_service_cpu_s").c_str(), kItems / (usedCpu() - cpu), "items/s");
}

// From sending a push to instance A until the event arrives on a channel held by instance B (median).
void crossInstanceEvents(const PostgresDatabase& database) {
  ServiceProcess a({"--postgres", database.conninfo()});
  // B takes its issuer from A's base URL, so A has to be constructed first; it is also destroyed
  // last.
  ServiceProcess b({"--postgres", database.conninfo(), "--issuer", a.baseUrl() + "/oidc"});
  // Both devices sign in to the same account, "events", so that a push by one concerns the other's
  // channel.
  const auto pusher = signIn(a.port(), a.port(), "events", "A");
  const auto listener = signIn(a.port(), b.port(), "events", "B");
  HttpClient http(a.port(), pusher.token);
  WsClient live(b.port(), listener.token);
  if (live.handshakeStatus() != 101) throw std::runtime_error("live channel refused");
  std::vector<double> ms;
  for (int i = 0; i < kEventRounds; ++i) {
    const json::object body = {{"changes", json::array{json::object{{"id", newUuid()},
                                                                    {"kind", "note"},
                                                                    {"baseRev", 0},
                                                                    {"ciphertext", base64(randomBytes(64))},
                                                                    {"deleted", false}}}}};
    const auto start = Clock::now();
    if (http.send("POST", "/api/v1/sync/push", body).status != 200) throw std::runtime_error("push failed");
    // The push has already been answered when the wait begins, so a sample is never shorter than
    // the push's own round trip, even if the event got there first.
    if (!live.next(std::chrono::seconds(5))) throw std::runtime_error("no event on the other instance");
    ms.push_back(seconds(start) * 1000);
  }
  std::sort(ms.begin(), ms.end());
  // With 200 sorted samples the median is index 100 and the 95th percentile index 190.
  report("service_cross_instance_event_ms", ms[ms.size() / 2], "ms");
  report("service_cross_instance_event_p95_ms", ms[ms.size() * 95 / 100], "ms");
}

void idleChannels() {
  // All 2,000 channels come from one account and one peer, so both limits are set to let them
  // through.
  ServiceProcess service({"--max-channels-per-account", "100000", "--max-connections-per-peer", "0"});
  const auto device = signIn(service.port(), "bench", "Bench");
  { WsClient warmUp(service.port(), device.token); }
  // The warm-up channel has made the service allocate what its first channel needs; taking the
  // baseline after it keeps that one-time cost out of the per-channel figure.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const long before = rssKiB(service.pid());

  std::vector<std::unique_ptr<WsClient>> channels;
  channels.reserve(kIdleChannels);
  for (int i = 0; i < kIdleChannels; ++i) {
    channels.push_back(std::make_unique<WsClient>(service.port(), device.token));
    if (channels.back()->handshakeStatus() != 101) throw std::runtime_error("live channel refused");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long after = rssKiB(service.pid());
  // The channels are still open here, held by the vector. Growth of 40,000 KiB over 2,000 channels
  // would report 20.0 KiB.
  report("service_ws_idle_kib_per_conn", double(after - before) / kIdleChannels, "KiB");
}

} // namespace

int main() {
  try {
    velmo::bench::raiseDescriptorLimit(); // before the service starts, so that it inherits the limit too
    {
      ServiceProcess sqlite;
      pushAndPull(sqlite, "");
    }
    // PostgreSQL with its default durability (every commit flushed), unlike the test runs.
    ::setenv("VELMO_PG_DURABLE", "1", 0);
    {
      PostgresDatabase database;
      // Declared after the database, so the service is gone before its database is.
      ServiceProcess postgres({"--postgres", database.conninfo()});
      pushAndPull(postgres, "pg_", PostgresCluster::instance().serverPid());
    }
    {
      PostgresDatabase database;
      crossInstanceEvents(database);
    }
    idleChannels();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "bench_service: " << e.what() << '\n';
    return 1;
  }
}
