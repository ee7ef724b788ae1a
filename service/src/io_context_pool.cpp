#include "io_context_pool.h"

namespace velmo::service {

IoContextPool::IoContextPool(int threads) {
  for (int i = 0; i < std::max(1, threads); ++i) {
    contexts_.push_back(std::make_unique<boost::asio::io_context>(1));
    work_.push_back(boost::asio::make_work_guard(*contexts_.back()));
  }
}

IoContextPool::~IoContextPool() {
  // Connections still held by a context may outlive the others' contexts: all stop first, then go in order.
  work_.clear();
  for (auto& context : contexts_)
    context->stop();
  while (!contexts_.empty())
    contexts_.pop_back();
}

boost::asio::io_context& IoContextPool::next() {
  auto& context = *contexts_[next_];
  next_ = (next_ + 1) % contexts_.size();
  return context;
}

void IoContextPool::run() {
  std::vector<std::thread> threads;
  for (std::size_t i = 1; i < contexts_.size(); ++i)
    threads.emplace_back([context = contexts_[i].get()] { context->run(); });
  contexts_.front()->run();
  for (auto& thread : threads)
    thread.join();
}

void IoContextPool::stop() {
  for (auto& context : contexts_)
    context->stop();
}

} // namespace velmo::service
