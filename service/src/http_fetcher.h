#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>

namespace velmo::service {

// GET of an http:// or https:// URL (certificates and host name checked); the body on status 200, else nothing.
boost::asio::awaitable<std::optional<std::string>> httpGet(std::string url);

} // namespace velmo::service
