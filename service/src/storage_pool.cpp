/*
 * Runs storage calls on dedicated threads that take them from two queues, the lanes. A call enters
 * through enqueue, which accepts it or refuses it at once; a thread in work then gets it from next
 * and runs it on the one Storage it owns. Each lane's mutex guards its queue, its per-account
 * counts and its stopping flag, and jobs are run and refused with that mutex released.
 */
#include "storage_pool.h"

#include "api_error.h"

#include <iostream>

namespace velmo::service {

class StoragePool::DetachedJob final : public StoragePool::Job {
public:
  DetachedJob(std::string what, std::function<void(Storage&)> fn) : what_(std::move(what)), fn_(std::move(fn)) {}
  void run(Storage& storage) override {
    try {
      fn_(storage);
    } catch (const std::exception& e) {
      report(e.what());
    }
  }
  void refuse(std::exception_ptr why) override {
    try {
      // Rethrowing is how the message inside an exception_ptr is reached.
      std::rethrow_exception(why);
    } catch (const std::exception& e) {
      report(e.what());
    }
  }

private:
  void report(const char* why) const { std::cerr << "velmo-notes-service: " << what_ << " failed: " << why << '\n'; }
  std::string what_;
  std::function<void(Storage&)> fn_;
};

StoragePool::StoragePool(std::vector<std::unique_ptr<Storage>> writers, std::vector<std::unique_ptr<Storage>> readers,
                         StoragePoolLimits limits)
    : limits_(limits), haveReaders_(!readers.empty()) {
  startLane(writers_, writers);
  startLane(readers_, readers);
}

StoragePool::~StoragePool() {
  stop();
}

void StoragePool::startLane(Lane& lane, std::vector<std::unique_ptr<Storage>>& storages) {
  for (auto& storage : storages) {
    // The reference stays valid when storages_ grows, because the vector moves the pointers and
    // not the Storage objects.
    Storage& owned = *storage;
    storages_.push_back(std::move(storage));
    lane.threads.emplace_back([this, &lane, &owned] { work(lane, owned); });
  }
}

StoragePool::Lane& StoragePool::laneFor(StorageAccess access) {
  return access == StorageAccess::read && haveReaders_ ? readers_ : writers_;
}

// Checks the lane's total before the account's share, so a full lane answers 503 even to an
// account over its own limit. With the default limits an account may have 64 calls waiting in each
// lane, and the 65th gets 429.
void StoragePool::enqueue(StorageAccess access, AccountId account, std::unique_ptr<Job> job) {
  Lane& lane = laneFor(access);
  std::exception_ptr refusal;
  {
    const std::lock_guard lock(lane.mutex);
    if (lane.stopping) {
      refusal = std::make_exception_ptr(ApiError(503, "UNAVAILABLE", "the service is shutting down", 2));
    } else if (lane.queue.size() >= limits_.queued) {
      refusal = std::make_exception_ptr(ApiError(503, "BUSY", "the service is busy", 1));
    } else if (account != 0 && lane.waiting[account] >= limits_.queuedPerAccount) {
      refusal = std::make_exception_ptr(ApiError(429, "TOO_MANY_REQUESTS", "too many requests of this account", 1));
    } else {
      if (account != 0) ++lane.waiting[account];
      lane.queue.push_back(Queued{account, std::move(job)});
    }
  }
  // The job was moved from only if it was queued, so a refused one is still here to be told.
  if (refusal) {
    job->refuse(refusal);
    return;
  }
  lane.wake.notify_one();
}

void StoragePool::post(AccountId account, StorageAccess access, std::string what, std::function<void(Storage&)> fn) {
  enqueue(access, account, std::make_unique<DetachedJob>(std::move(what), std::move(fn)));
}

std::optional<StoragePool::Queued> StoragePool::next(Lane& lane, std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (lane.stopping) return std::nullopt;
    // The first call whose account has a share left; the others keep their place.
    for (auto it = lane.queue.begin(); it != lane.queue.end(); ++it) {
      // With a share of 2 and A, A, A, B queued, two threads take the first two A calls and a
      // third passes over the last A to take B.
      if (it->account != 0 && lane.running[it->account] >= limits_.perAccount) continue;
      Queued taken = std::move(*it);
      lane.queue.erase(it);
      if (taken.account != 0) {
        if (--lane.waiting[taken.account] == 0) lane.waiting.erase(taken.account);
        ++lane.running[taken.account];
      }
      return taken;
    }
    lane.wake.wait(lock);
  }
}

void StoragePool::work(Lane& lane, Storage& storage) {
  std::unique_lock lock(lane.mutex);
  while (auto taken = next(lane, lock)) {
    lock.unlock();
    taken->job->run(storage);
    // Destroys the job and what it captured before the lock is taken again and the account's share
    // is given back.
    taken->job.reset();
    lock.lock();
    if (taken->account != 0) {
      if (--lane.running[taken->account] == 0) lane.running.erase(taken->account);
      // A call of this account may have been waiting for the share just given back.
      lane.wake.notify_all();
    }
  }
}

// A second call finds no joinable threads and empty queues, so the destructor may follow an
// explicit stop. It must not run on a storage thread, which would then join itself.
void StoragePool::stop() {
  std::deque<Queued> dropped;
  for (Lane* lane : {&writers_, &readers_}) {
    {
      const std::lock_guard lock(lane->mutex);
      lane->stopping = true;
      dropped.insert(dropped.end(), std::make_move_iterator(lane->queue.begin()),
                     std::make_move_iterator(lane->queue.end()));
      lane->queue.clear();
    }
    lane->wake.notify_all();
    for (auto& thread : lane->threads)
      if (thread.joinable()) thread.join();
  }
  const auto shuttingDown = std::make_exception_ptr(ApiError(503, "UNAVAILABLE", "the service is shutting down", 2));
  for (auto& queued : dropped)
    queued.job->refuse(shuttingDown);
}

std::size_t StoragePool::waiting() const {
  std::size_t total = 0;
  for (const Lane* lane : {&writers_, &readers_}) {
    // The lanes are locked in turn, so the total is not a snapshot of one moment.
    const std::lock_guard lock(lane->mutex);
    total += lane->queue.size();
  }
  return total;
}

} // namespace velmo::service
