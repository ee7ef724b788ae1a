// The service under load, against real velmo-notes-service processes on loopback, bounded in count and time:
// 16 devices pushing and pulling on PostgreSQL, a push's latency while 2,000 live channels are idle, how many idle
// channels one process holds within 512 MiB, requests of other accounts while one account's rows stay locked, and a
// swarm of hostile clients (a slow reader, a stalled header, 25 MiB without a token) beside well-behaved ones.
// Each scenario prints what it held.
#include "pg_connection.h"
#include "postgres_cluster.h"
#include "process_stats.h"
#include "service_client.h"
#include "service_process.h"

#include <algorithm>
#include <atomic>
#include <boost/json.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using namespace velmo::service::testkit;
using velmo::bench::cpuSeconds;
using velmo::bench::rssKiB;
namespace json = boost::json;
using Clock = std::chrono::steady_clock;

// Every scenario starts its own service process, and those on PostgreSQL get a database of their
// own from main. Client threads run through together(), each with its own HttpClient, and gather
// results in atomics or in a vector behind a mutex. Figures go to stdout as BENCH lines, the
// circumstances to stderr. Some scenarios throw when a request fails, while the latency and
// stalled-database ones record it as a huge time, so that it worsens the figure instead of ending
// the run.
constexpr int kDevices = 16;
constexpr int kBatch = 200;
// Must be a multiple of kBatch: 2,000 / 200 gives 10 bodies per device, and the pull check expects
// exactly kDevices * kItemsPerDevice items back.
constexpr int kItemsPerDevice = 2'000; // 32,000 items in all
constexpr std::size_t kCiphertextBytes = 1536;

// The service with `args`, and whatever VELMO_BENCH_SERVICE_ARGS adds (space-separated), to try other settings.
std::unique_ptr<ServiceProcess> startService(std::vector<std::string> args) {
  // The extra words come after the scenario's own arguments. They are split at whitespace only, so
  // a quoted value containing a space would arrive as two arguments.
  if (const char* extra = std::getenv("VELMO_BENCH_SERVICE_ARGS")) {
    std::istringstream words(extra);
    for (std::string word; words >> word;)
      args.push_back(word);
  }
  return std::make_unique<ServiceProcess>(args);
}

void report(const std::string& name, double value, const char* unit) {
  std::printf("BENCH %s %.1f %s\n", name.c_str(), value, unit);
  std::fflush(stdout);
}

// Goes to stderr so that stdout carries nothing but BENCH lines.
void note(const std::string& text) {
  std::fprintf(stderr, "  %s\n", text.c_str());
}

double seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Takes the samples by value, so sorting leaves the caller's order alone. The index is truncated
// and capped at the last element: 640 samples with share 0.99 give index 633, and share 1 gives
// the slowest sample. No samples give 0.
double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(share * double(values.size())))];
}

// Each change gets a new id, so bodies built by separate calls never address the same item.
std::string pushBody(int items, std::size_t bytes) {
  json::array changes;
  for (int i = 0; i < items; ++i)
    changes.push_back(json::object{{"id", newUuid()},
                                   {"kind", "note"},
                                   {"baseRev", 0},
                                   {"ciphertext", base64(randomBytes(bytes))},
                                   {"deleted", false}});
  return json::serialize(json::object{{"changes", changes}});
}

// Runs `work(index)` on `count` threads at once and waits for all.
template <typename Work> void together(int count, Work work) {
  // The threads refer to this function's own `work`, which stays valid because all are joined
  // before returning; `i` is copied because the loop goes on changing it. An exception that
  // escaped `work` would end the whole process, so failures have to be counted inside it.
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&work, i] { work(i); });
  for (auto& t : threads)
    t.join();
}

// One account per index, named prefix0, prefix1 and so on. Scenarios that call this twice on one
// service need different prefixes, or the devices would share accounts.
std::vector<SignedInDevice> devicesOfTheirOwn(unsigned short port, int count, const std::string& prefix) {
  std::vector<SignedInDevice> devices;
  for (int i = 0; i < count; ++i)
    devices.push_back(signIn(port, prefix + std::to_string(i), "Device"));
  return devices;
}

// 16 devices of 16 accounts push 200-item batches at once, then pull everything at once.
void pushAndPull16(const PostgresDatabase& database) {
  const auto owned = startService({"--postgres", database.conninfo()});
  ServiceProcess& service = *owned;
  const auto devices = devicesOfTheirOwn(service.port(), kDevices, "push16-");
  // All 160 bodies are built before the clock starts, so the 16 threads only send.
  std::vector<std::vector<std::string>> bodies(kDevices);
  for (auto& b : bodies)
    for (int i = 0; i < kItemsPerDevice / kBatch; ++i)
      b.push_back(pushBody(kBatch, kCiphertextBytes));

  std::atomic<int> failures{0};
  const int databasePid = PostgresCluster::instance().serverPid();
  double cpu = cpuSeconds(service.pid());
  double databaseCpu = velmo::bench::treeCpuSeconds(databasePid);
  // The clients run as threads of this very process, so its CPU time shows how much of the machine
  // the load itself took away from the service and the database.
  double clientCpu = cpuSeconds(::getpid());
  auto start = Clock::now();
  together(kDevices, [&](int d) {
    HttpClient http(service.port(), devices[d].token);
    for (const auto& body : bodies[d])
      if (http.request("POST", "/api/v1/sync/push", body).status != 200) ++failures;
  });
  const double pushSeconds = seconds(start);
  const double pushCpu = cpuSeconds(service.pid()) - cpu;
  // Printed before the failure check, so the timings can still be seen when pushes failed.
  note("push: " + std::to_string(pushSeconds) + " s; CPU s: service " + std::to_string(pushCpu) + ", database " +
       std::to_string(velmo::bench::treeCpuSeconds(databasePid) - databaseCpu) + ", clients " +
       std::to_string(cpuSeconds(::getpid()) - clientCpu));
  if (failures) throw std::runtime_error(std::to_string(failures.load()) + " pushes failed");
  const double items = double(kDevices) * kItemsPerDevice;
  report("service_pg_push16_items_per_s", items / pushSeconds, "items/s");
  // Counts the service process alone. The per-CPU figures in service_bench.cpp add the database's
  // process tree on PostgreSQL, so the two are not directly comparable.
  report("service_pg_push16_items_per_service_cpu_s", items / pushCpu, "items/s");

  // Fresh baselines for all three processes and the clock, or the pull would include the push's
  // cost.
  cpu = cpuSeconds(service.pid());
  databaseCpu = velmo::bench::treeCpuSeconds(databasePid);
  clientCpu = cpuSeconds(::getpid());
  start = Clock::now();
  std::atomic<long> pulled{0};
  together(kDevices, [&](int d) {
    HttpClient http(service.port(), devices[d].token);
    // The cursor belongs to one device: every thread walks its own account page by page from 0,
    // and only the item count is shared.
    std::int64_t since = 0;
    for (bool more = true; more;) {
      const auto page = http.get("/api/v1/sync?since=" + std::to_string(since)).json();
      pulled += long(page.at("items").as_array().size());
      since = page.at("rev").as_int64();
      more = page.at("more").as_bool();
    }
  });
  const double pullSeconds = seconds(start);
  note("pull: " + std::to_string(pullSeconds) + " s; CPU s: service " +
       std::to_string(cpuSeconds(service.pid()) - cpu) + ", database " +
       std::to_string(velmo::bench::treeCpuSeconds(databasePid) - databaseCpu) + ", clients " +
       std::to_string(cpuSeconds(::getpid()) - clientCpu));
  // 16 accounts with 2,000 items each must add up to 32,000. One item lost or delivered twice ends
  // the scenario before a pull figure is reported.
  if (pulled != long(items)) throw std::runtime_error("pulled " + std::to_string(pulled.load()) + " items");
  report("service_pg_pull16_items_per_s", items / pullSeconds, "items/s");
  report("service_pg_pull16_items_per_service_cpu_s", items / (cpuSeconds(service.pid()) - cpu), "items/s");
}

// Opens live channels of 20 accounts, `perAccount` each; every one must open.
std::vector<std::unique_ptr<WsClient>> idleChannels(unsigned short port, int count, int perAccount,
                                                    const std::string& prefix) {
  // Rounds up so that a last, partly filled account is included: 2,000 channels at 100 each need
  // 20 accounts, 500 need 5, and 250 would need 3.
  std::vector<SignedInDevice> owners = devicesOfTheirOwn(port, (count + perAccount - 1) / perAccount, prefix);
  std::vector<std::unique_ptr<WsClient>> channels;
  channels.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    // Consecutive channels share an owner: 0 to 99 belong to the first account and 100 to 199 to
    // the second when `perAccount` is 100.
    channels.push_back(std::make_unique<WsClient>(port, owners[std::size_t(i / perAccount)].token));
    if (channels.back()->handshakeStatus() != 101) throw std::runtime_error("live channel refused");
  }
  return channels;
}

// The latency of one 100-item push while 2,000 channels are idle and 16 devices push beside it.
void pushLatencyUnderLoad(const PostgresDatabase& database) {
  const auto owned = startService({"--postgres", database.conninfo(), "--max-connections-per-peer", "0"});
  ServiceProcess& service = *owned;
  // The vector is what keeps the channels open; it has to live until the pushes below are done.
  const auto idle = idleChannels(service.port(), 2'000, 100, "idle-");
  const auto devices = devicesOfTheirOwn(service.port(), kDevices, "p99-");
  constexpr int kRounds = 40;
  std::vector<std::vector<std::string>> bodies(kDevices);
  for (auto& b : bodies)
    for (int i = 0; i < kRounds; ++i)
      b.push_back(pushBody(100, kCiphertextBytes));
  std::mutex mutex;
  std::vector<double> ms;
  together(kDevices, [&](int d) {
    HttpClient http(service.port(), devices[d].token);
    for (const auto& body : bodies[d]) {
      const auto start = Clock::now();
      const int status = http.request("POST", "/api/v1/sync/push", body).status;
      const double took = seconds(start) * 1000;
      // Taken only after the time was measured, so waiting for another thread's entry doesn't
      // count as latency.
      const std::lock_guard lock(mutex);
      // A failed push counts as 1e9 ms, since a quick refusal would otherwise improve the figures.
      // Of 640 pushes, 7 failures are enough to turn the 99th percentile into that value.
      ms.push_back(status == 200 ? took : 1e9);
    }
  });
  note("held " + std::to_string(idle.size()) + " idle channels during " + std::to_string(ms.size()) + " pushes");
  report("service_push_p50_ms_under_load", percentile(ms, 0.5), "ms");
  report("service_push_p99_ms_under_load", percentile(ms, 0.99), "ms");
}

// Idle channels until 20,000 are open or the service passes 512 MiB, within what the descriptor limit lets one
// process (this one and the service alike) hold.
void channelsHeld() {
  // In KiB, the unit rssKiB returns: 524,288.
  constexpr long kBudgetKiB = 512 * 1024;
  rlimit descriptors{};
  getrlimit(RLIMIT_NOFILE, &descriptors);
  // Leaves 200 descriptors for whatever else the process has open. A limit of 65,536 allows the
  // full 20,000 channels, a limit of 4,096 only 3,896.
  const int target = int(std::min<rlim_t>(20'000, descriptors.rlim_cur - 200));
  // The 1,000 channels per account match the divisor used below to count the owners and to pick
  // one for each channel; change them together.
  const auto owned = startService({"--max-connections-per-peer", "0", "--max-channels-per-account", "1000"});
  ServiceProcess& service = *owned;
  const auto owners = devicesOfTheirOwn(service.port(), (target + 999) / 1000, "held-");
  // Read after the sign-ins, so their memory is part of the baseline and not of the channels'
  // cost.
  const long before = rssKiB(service.pid());
  std::vector<std::unique_ptr<WsClient>> channels;
  channels.reserve(std::size_t(target));
  const auto start = Clock::now();
  // Memory and time are checked once per group of 500, so the service can end up past the budget
  // by as much as one group takes.
  while (int(channels.size()) < target && rssKiB(service.pid()) < kBudgetKiB && seconds(start) < 120) {
    for (int i = 0; i < 500 && int(channels.size()) < target; ++i) {
      // The size is read before the new channel is added: channels 0 to 999 go to the first owner,
      // and channel 19,999 goes to the twentieth.
      channels.push_back(std::make_unique<WsClient>(service.port(), owners[channels.size() / 1000].token));
      if (channels.back()->handshakeStatus() != 101) throw std::runtime_error("live channel refused");
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long after = rssKiB(service.pid());
  const double perChannel = double(after - before) / double(channels.size());
  report("service_idle_channels_held", double(channels.size()), "channels");
  report("service_idle_channel_kib", perChannel, "KiB");
  // Computed, not held: the budget left above the baseline divided by the cost of one channel. A
  // baseline of 24,288 KiB and 20 KiB per channel would give 25,000.
  report("service_idle_channels_in_512mib", double(kBudgetKiB - before) / perChannel, "channels");
  note("service RSS " + std::to_string(after / 1024) + " MiB with " + std::to_string(channels.size()) +
       " channels (descriptor limit " + std::to_string(descriptors.rlim_cur) + ")");
}

// One account's rows stay locked for 10 s by another client of the database while its 16 devices keep pushing;
// the requests of 16 other accounts must still be answered within 100 ms.
void stalledDatabase(const PostgresDatabase& database) {
  const auto owned = startService({"--postgres", database.conninfo()});
  ServiceProcess& service = *owned;
  // Has to sign in before the others: the lock below picks the account with the lowest id, which
  // must be this one.
  const auto stuck = signIn(service.port(), "stuck", "Device");
  const auto others = devicesOfTheirOwn(service.port(), kDevices, "free-");
  {
    HttpClient http(service.port(), stuck.token);
    http.request("POST", "/api/v1/sync/push", pushBody(1, 64));
  }
  velmo::service::PgConnection lock(database.conninfo());
  // FOR UPDATE holds its row lock until the transaction ends, so the account stays locked from the
  // SELECT to the ROLLBACK below.
  lock.exec("BEGIN");
  lock.exec("SELECT 1 FROM accounts WHERE sub = (SELECT sub FROM accounts ORDER BY id LIMIT 1) FOR UPDATE");
  const auto until = Clock::now() + std::chrono::seconds(10);
  std::atomic<int> stuckAnswers{0};
  std::mutex mutex;
  std::vector<double> ms;
  // together() blocks until its threads finish, so the locked account's devices need a thread of
  // their own to run beside the others. All 16 use the same token.
  std::thread stuckDevices([&] {
    together(kDevices, [&](int) {
      HttpClient http(service.port(), stuck.token);
      while (Clock::now() < until) {
        http.request("POST", "/api/v1/sync/push", pushBody(10, 256));
        // Counts every answer whatever its status, since refusals are expected while the lock
        // lasts.
        ++stuckAnswers;
      }
    });
  });
  together(kDevices, [&](int d) {
    HttpClient http(service.port(), others[std::size_t(d)].token);
    const std::string body = pushBody(10, 256);
    for (int round = 0; Clock::now() < until; ++round) {
      const auto start = Clock::now();
      // Even rounds pull and odd rounds push, so both reading and writing are measured beside the
      // locked account.
      const int status =
          (round % 2 ? http.request("POST", "/api/v1/sync/push", pushBody(5, 256)) : http.get("/api/v1/sync?since=0"))
              .status;
      const double took = seconds(start) * 1000;
      const std::lock_guard guard(mutex);
      ms.push_back(status == 200 ? took : 1e9);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  // Joined before the rollback, so the row is still locked for the last of these requests. The
  // deadline is checked only between requests, so the lock can last somewhat longer than 10 s.
  stuckDevices.join();
  lock.exec("ROLLBACK");
  // Failed requests were stored as 1e9 ms and therefore fall outside the 100 ms, just like slow
  // ones.
  const double within = double(std::count_if(ms.begin(), ms.end(), [](double v) { return v <= 100; }));
  note(std::to_string(ms.size()) + " requests of other accounts, slowest " + std::to_string(int(percentile(ms, 1))) +
       " ms; the locked account got " + std::to_string(stuckAnswers.load()) + " answers (503 after the lock timeout)");
  report("service_stalled_db_other_requests_ok", 100.0 * within / double(ms.size()), "%");
}

// Hostile clients beside well-behaved ones, on SQLite: a live channel that never reads while events pile up, a
// client that sends half a header and stalls, one that uploads 25 MiB without a token, 500 idle channels; meanwhile
// four devices push and pull.
void swarm() {
  const auto owned = startService({"--max-connections-per-peer", "0"});
  ServiceProcess& service = *owned;
  const auto idle = idleChannels(service.port(), 500, 100, "swarm-idle-");
  // Shares the account "swarm" with the slow reader, so that the writer's pushes are what piles up
  // on the unread channel.
  const auto writer = signIn(service.port(), "swarm", "Writer");
  WsClient slowReader(service.port(), signIn(service.port(), "swarm", "Reader").token); // never asked for its frames
  RawConnection stalledHeader(service.port());
  // Stops in the middle of a header name, without the blank line that ends the headers. The
  // connection then stays open until the scenario returns.
  stalledHeader.send("POST /api/v1/sync/push HTTP/1.1\r\nHost: x\r\nContent-Le");
  RawConnection anonymousUpload(service.port());
  // Carries no Authorization header. The announced length has to equal the size of the body sent
  // below.
  const std::string header = "PUT /api/v1/blobs/" + newUuid() +
                             " HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Length: 26214440\r\n\r\n";
  anonymousUpload.send(header);
  // Waits for the answer before any of the body is sent; the upload then goes ahead regardless, to
  // see how much of it is taken.
  const std::string refusal = anonymousUpload.receive(std::chrono::seconds(5));
  const std::size_t taken = anonymousUpload.send(std::string(26'214'440, 'x'), std::chrono::seconds(10));

  const auto devices = devicesOfTheirOwn(service.port(), 4, "swarm-dev-");
  std::atomic<int> ok{0};
  std::atomic<int> failed{0};
  const auto start = Clock::now();
  together(4, [&](int d) {
    // Thread 0 pushes as the writer, which feeds the slow reader's channel; the other three use
    // accounts of their own.
    HttpClient http(service.port(), d == 0 ? writer.token : devices[std::size_t(d)].token);
    for (int i = 0; i < 100; ++i) {
      const int status = i % 2 ? http.request("POST", "/api/v1/sync/push", pushBody(20, 512)).status
                               : http.get("/api/v1/sync?since=0").status;
      (status == 200 ? ok : failed)++;
    }
  });
  note("swarm: " + std::to_string(ok.load()) + " requests answered, " + std::to_string(failed.load()) + " failed in " +
       std::to_string(seconds(start)) + " s beside " + std::to_string(idle.size()) + " idle channels");
  // Shows only the status line. Without a line break in the answer, find returns npos and the
  // whole text is printed.
  note("swarm: the upload without a token got '" + refusal.substr(0, refusal.find("\r\n")) + "' and the service took " +
       std::to_string(taken / 1024) + " KiB of its 25 MiB");
  // The comma operator makes next() run first, so the client gets to read what has arrived before
  // it is asked whether the server closed the channel.
  note(std::string("swarm: the reader that never reads was ") +
       (slowReader.next(std::chrono::milliseconds(200)), slowReader.closedByServer() ? "dropped" : "kept"));
  report("service_swarm_requests_ok", double(ok.load()), "requests");
  // Lower is better here, unlike the request count above, which can reach 4 * 100 = 400.
  report("service_swarm_unauthenticated_upload_kib_taken", double(taken) / 1024.0, "KiB");
}

} // namespace

int main(int argc, char** argv) {
  // An optional argument names the one scenario to run; without it all five run in the order
  // below. A name that matches none runs nothing and still returns 0.
  const std::string only = argc > 1 ? argv[1] : "";
  const auto wanted = [&only](const char* name) { return only.empty() || only == name; };
  try {
    velmo::bench::raiseDescriptorLimit();
    ::setenv("VELMO_PG_DURABLE", "1", 0); // PostgreSQL with its default durability, unlike the test runs
    if (wanted("push16")) {
      // A database per scenario: leftover accounts could otherwise take the lowest id that
      // stalledDatabase relies on, or add items to the pull count of pushAndPull16.
      PostgresDatabase database;
      pushAndPull16(database);
    }
    if (wanted("latency")) {
      PostgresDatabase database;
      pushLatencyUnderLoad(database);
    }
    if (wanted("stalled")) {
      PostgresDatabase database;
      stalledDatabase(database);
    }
    if (wanted("channels")) channelsHeld();
    if (wanted("swarm")) swarm();
    return 0;
  } catch (const std::exception& e) {
    // The first exception ends the run, so the scenarios after it are not started.
    std::cerr << "bench_service_load: " << e.what() << '\n';
    return 1;
  }
}
