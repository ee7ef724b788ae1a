#pragma once

#include <boost/asio/co_spawn.hpp>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

namespace velmo::service {

// Starts one of the service's coroutines (a connection, a live channel and its writer, the accept loop, the
// database listener). A failure escaping it ends that coroutine only, so only its connection drops, and is written
// to standard error with `what` and the exception's message; messages never hold a request body or a token. With
// asio's plain `detached` the same failure would vanish without a trace.
template <typename Executor, typename Awaitable>
void spawnGuarded(const Executor& executor, std::string what, Awaitable work) {
  boost::asio::co_spawn(executor, std::move(work), [what = std::move(what)](const std::exception_ptr& failure) {
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      std::cerr << "velmo-notes-service: " << what << " failed: " << e.what() << std::endl;
    } catch (...) {
      std::cerr << "velmo-notes-service: " << what << " failed" << std::endl;
    }
  });
}

} // namespace velmo::service
