#pragma once

#include "http_message.h"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace velmo::service {

boost::beast::http::response<boost::beast::http::string_body> toBeastResponse(HttpResponse&& r, unsigned version,
                                                                              bool keepAlive);

// Answers a request that is refused before (or instead of) its body and ends the connection: what the client still
// sends is read and dropped for a moment and up to `lingerBytes`, never kept, so that closing does not reset the
// connection before the client has read the answer. A refusal before authentication lingers briefly: a client
// sending 25 MiB without a token costs almost nothing.
inline constexpr std::size_t kShortLingerBytes = 1024 * 1024;
boost::asio::awaitable<void> writeRefusal(boost::beast::tcp_stream& stream, HttpResponse refusal, unsigned version,
                                          std::size_t lingerBytes = kShortLingerBytes);

} // namespace velmo::service
