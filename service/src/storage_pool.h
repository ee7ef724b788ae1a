#pragma once

#include "storage.h"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace velmo::service {

enum class StorageAccess { read, write };

struct StoragePoolLimits {
  // Calls of one account that run at once in one lane: an account whose rows are locked (or that sends a flood)
  // can hold no more than this many connections, whatever it sends.
  int perAccount = 2;
  std::size_t queued = 4096;         // calls waiting in one lane; past it the service answers 503
  std::size_t queuedPerAccount = 64; // calls of one account waiting; past it the account gets 429
};

// The storage calls of a process, on threads of their own so that no I/O thread ever waits for the database. Each
// thread owns one Storage (one connection with its prepared statements). Writes go to the writers' lane; reads go to
// the readers' lane when there are readers (SQLite: one writer, several readers in the write-ahead log), else to the
// writers too (PostgreSQL: every connection does both). Calls without an account (0: sign-in, token lookups) are
// never held back by the per-account share.
class StoragePool {
public:
  StoragePool(std::vector<std::unique_ptr<Storage>> writers, std::vector<std::unique_ptr<Storage>> readers,
              StoragePoolLimits limits);
  ~StoragePool();
  StoragePool(const StoragePool&) = delete;
  StoragePool& operator=(const StoragePool&) = delete;

  // Runs `fn(storage)` on a storage thread and resumes the awaiting coroutine on its own executor with the result,
  // or with the exception `fn` threw. Refused at once (ApiError 503 or 429 with Retry-After) when too much waits.
  template <typename Fn>
  auto run(AccountId account, StorageAccess access, Fn fn)
      -> boost::asio::awaitable<std::invoke_result_t<Fn&, Storage&>>;
  // Runs `fn(storage)` without anyone waiting; a failure (or a refusal) is written to standard error with `what`.
  void post(AccountId account, StorageAccess access, std::string what, std::function<void(Storage&)> fn);

  // Lets the running calls finish, drops the waiting ones and ends the threads.
  void stop();
  std::size_t waiting() const;

private:
  class Job {
  public:
    virtual ~Job() = default;
    virtual void run(Storage& storage) = 0;
    virtual void refuse(std::exception_ptr why) = 0;
  };
  template <typename Handler, typename Fn> class AwaitedJob;
  class DetachedJob;

  struct Queued {
    AccountId account;
    std::unique_ptr<Job> job;
  };
  struct Lane {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Queued> queue;
    std::map<AccountId, int> running;
    std::map<AccountId, std::size_t> waiting;
    std::vector<std::thread> threads;
    bool stopping = false;
  };

  void enqueue(StorageAccess access, AccountId account, std::unique_ptr<Job> job);
  void work(Lane& lane, Storage& storage);
  std::optional<Queued> next(Lane& lane, std::unique_lock<std::mutex>& lock);
  Lane& laneFor(StorageAccess access);
  void startLane(Lane& lane, std::vector<std::unique_ptr<Storage>>& storages);

  StoragePoolLimits limits_;
  std::vector<std::unique_ptr<Storage>> storages_;
  Lane writers_;
  Lane readers_;
  bool haveReaders_ = false;
};

template <typename Handler, typename Fn> class StoragePool::AwaitedJob final : public StoragePool::Job {
public:
  using Result = std::invoke_result_t<Fn&, Storage&>;

  AwaitedJob(Handler handler, Fn fn)
      : handler_(std::move(handler)), fn_(std::move(fn)),
        work_(boost::asio::prefer(boost::asio::get_associated_executor(handler_),
                                  boost::asio::execution::outstanding_work.tracked)) {}

  void run(Storage& storage) override {
    std::exception_ptr error;
    std::optional<Result> result;
    try {
      result.emplace(fn_(storage));
    } catch (...) {
      error = std::current_exception();
    }
    complete(error, std::move(result));
  }
  void refuse(std::exception_ptr why) override { complete(why, std::nullopt); }

private:
  void complete(std::exception_ptr error, std::optional<Result> result) {
    // Back on the awaiting coroutine's own executor (its connection's strand), never on the storage thread.
    boost::asio::post(work_, [handler = std::move(handler_), error, result = std::move(result)]() mutable {
      std::move(handler)(error, result ? std::move(*result) : Result{});
    });
  }

  Handler handler_;
  Fn fn_;
  std::decay_t<decltype(boost::asio::prefer(std::declval<boost::asio::associated_executor_t<Handler>>(),
                                            boost::asio::execution::outstanding_work.tracked))>
      work_;
};

template <typename Fn>
auto StoragePool::run(AccountId account, StorageAccess access, Fn fn)
    -> boost::asio::awaitable<std::invoke_result_t<Fn&, Storage&>> {
  using Result = std::invoke_result_t<Fn&, Storage&>;
  return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void(std::exception_ptr, Result)>(
      [this, account, access](auto handler, Fn work) {
        using Handler = decltype(handler);
        enqueue(access, account, std::make_unique<AwaitedJob<Handler, Fn>>(std::move(handler), std::move(work)));
      },
      boost::asio::use_awaitable, std::move(fn));
}

} // namespace velmo::service
