#pragma once

#include "live_relay.h"
#include "pg_connection.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmo::service {

// Live events between service processes that share one PostgreSQL database: each event is delivered to this
// process's channels at once and sent with NOTIFY to the others, which LISTEN on one connection each and hand
// what they hear to their own channels. The connection is re-opened after a loss; events sent meanwhile reach
// the other processes' devices only at their next periodic sync. Its state lives on a strand of its own; connecting
// (which blocks) happens on a thread of its own, so that no I/O thread waits for the database.
class PgNotifier final : public LiveRelay, public std::enable_shared_from_this<PgNotifier> {
public:
  PgNotifier(boost::asio::any_io_executor executor, std::string conninfo, PgTimeouts timeouts, LiveHub& hub);
  ~PgNotifier() override;
  PgNotifier(const PgNotifier&) = delete;
  PgNotifier& operator=(const PgNotifier&) = delete;

  // Connects and starts listening; the first connection must succeed.
  void start();

  void publish(const LiveEvent& event) override;
  void closeDevice(const std::string& deviceId) override;

private:
  static std::unique_ptr<PgConnection> openListening(const std::string& conninfo, PgTimeouts timeouts);
  // The same, as a coroutine for the connecting thread (parameters by value: they live in its frame).
  static boost::asio::awaitable<std::unique_ptr<PgConnection>> openOffThread(std::string conninfo, PgTimeouts timeouts);
  void attach(std::unique_ptr<PgConnection> conn);
  void disconnect();
  using Values = std::vector<std::optional<std::string>>;
  void send(std::string payload);
  void flush();
  // Reads the answers to sent notifications as they arrive.
  void collectAnswers();
  // Hands every notification libpq has read to this process's channels.
  void drain();
  void deliver(const std::string& payload);
  static boost::asio::awaitable<void> listen(std::shared_ptr<PgNotifier> self);

  boost::asio::strand<boost::asio::any_io_executor> executor_;
  boost::asio::thread_pool connector_{1};
  std::string conninfo_;
  PgTimeouts timeouts_;
  LiveHub& hub_;
  std::string instanceId_; // tells this process's own notifications apart
  std::unique_ptr<PgConnection> conn_;
  std::optional<boost::asio::posix::stream_descriptor> socket_;
  std::deque<std::string> outbox_; // waiting while an earlier batch is in flight
  bool inFlight_ = false;
  bool sendFailureReported_ = false;
};

} // namespace velmo::service
