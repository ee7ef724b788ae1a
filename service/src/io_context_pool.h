#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace velmo::service {

// One I/O context per thread, each connection on one of them: a connection's work never crosses threads, and a
// thread woken for a connection's event is the one that serves it (one shared context for many threads wakes and
// hands work between them, which costs more than the work itself here). The first context also carries the
// process-wide work: accepting, signals, the issuer's keys, the database listener.
class IoContextPool {
public:
  explicit IoContextPool(int threads);
  ~IoContextPool();
  IoContextPool(const IoContextPool&) = delete;
  IoContextPool& operator=(const IoContextPool&) = delete;

  boost::asio::io_context& first() { return *contexts_.front(); }
  // The context for the next connection, in turn.
  boost::asio::io_context& next();
  // Runs every context, one on the calling thread; returns once all are stopped.
  void run();
  void stop();

private:
  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts_;
  std::vector<WorkGuard> work_; // each context runs until stopped, also with nothing to do
  std::size_t next_ = 0;
};

} // namespace velmo::service
