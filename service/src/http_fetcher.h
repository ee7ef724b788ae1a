#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>

namespace velmo::service {

// GET of an https:// URL (certificates and host name checked), or of an http:// URL on this machine; the body on
// status 200, else nothing. Plain http to another machine is never tried: anyone on the way could change the answer.
boost::asio::awaitable<std::optional<std::string>> httpGet(std::string url);

} // namespace velmo::service
