// Throughput of push and pull, and the memory an idle live channel costs, measured against the real
// velmo-notes-service over loopback.
#include "service_client.h"
#include "service_process.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace velmo::service::testkit;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kItems = 10'000;
constexpr int kBatch = 200;
constexpr std::size_t kCiphertextBytes = 1536;
constexpr int kIdleChannels = 2'000;

void report(const char* name, double value, const char* unit) {
  std::printf("BENCH %s %.1f %s\n", name, value, unit);
  std::fflush(stdout);
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long rssKiB(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// CPU seconds the process has used so far (user + system), to tell the service's own cost from waiting
// for a core on a busy machine.
double cpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(content.substr(content.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / double(sysconf(_SC_CLK_TCK));
}

void raiseDescriptorLimit() {
  rlimit lim{};
  getrlimit(RLIMIT_NOFILE, &lim);
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
}

void pushAndPull() {
  ServiceProcess service;
  const auto device = signIn(service.port(), "bench", "Bench");
  HttpClient http(service.port(), device.token);

  std::vector<std::string> bodies;
  for (int b = 0; b < kItems / kBatch; ++b) {
    json changes = json::array();
    for (int i = 0; i < kBatch; ++i)
      changes.push_back({{"id", newUuid()}, {"kind", "note"}, {"baseRev", 0},
                         {"ciphertext", base64(randomBytes(kCiphertextBytes))}, {"deleted", false}});
    bodies.push_back(json{{"changes", changes}}.dump());
  }

  auto start = Clock::now();
  double cpu = cpuSeconds(service.pid());
  for (const auto& body : bodies) {
    const auto r = http.request("POST", "/api/v1/sync/push", body);
    if (r.status != 200) throw std::runtime_error("push failed: " + r.body);
  }
  report("service_push_items_per_s", kItems / seconds(start), "items/s");
  report("service_push_items_per_service_cpu_s", kItems / (cpuSeconds(service.pid()) - cpu), "items/s");

  start = Clock::now();
  cpu = cpuSeconds(service.pid());
  std::int64_t since = 0;
  std::size_t pulled = 0;
  for (bool more = true; more;) {
    const auto page = http.get("/api/v1/sync?since=" + std::to_string(since)).json();
    pulled += page["items"].size();
    since = std::max(since, page["rev"].get<std::int64_t>());
    more = page["more"];
  }
  const double elapsed = seconds(start);
  if (pulled != std::size_t(kItems)) throw std::runtime_error("pulled " + std::to_string(pulled) + " items");
  report("service_pull_items_per_s", kItems / elapsed, "items/s");
  report("service_pull_items_per_service_cpu_s", kItems / (cpuSeconds(service.pid()) - cpu), "items/s");
}

void idleChannels() {
  ServiceProcess service;
  const auto device = signIn(service.port(), "bench", "Bench");
  { WsClient warmUp(service.port(), device.token); }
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
  report("service_ws_idle_kib_per_conn", double(after - before) / kIdleChannels, "KiB");
}

}  // namespace

int main() {
  try {
    raiseDescriptorLimit();  // before the service starts, so that it inherits the limit too
    pushAndPull();
    idleChannels();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "bench_service: " << e.what() << '\n';
    return 1;
  }
}
