/*
 * Turns the service's plain response values into Beast messages and sends refusals, where writing,
 * shutting the sending side, draining and closing must follow in that order.
 */
#include "http_response_writer.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>

namespace velmo::service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr auto kWriteTimeout = std::chrono::seconds(30);
constexpr auto kLingerTime = std::chrono::seconds(5);

} // namespace

http::response<http::string_body> toBeastResponse(HttpResponse&& r, unsigned version, bool keepAlive) {
  http::response<http::string_body> res{static_cast<http::status>(r.status), version};
  res.set(http::field::server, "velmo-notes-service");
  if (!r.contentType.empty()) res.set(http::field::content_type, r.contentType);
  // set replaces a field of the same name, so an entry here overrides the content type above, and
  // of a repeated name only the last value is sent.
  for (auto& [name, value] : r.headers)
    res.set(name, value);
  res.body() = std::move(r.body);
  res.keep_alive(keepAlive);
  // Derives Content-Length from the body, so the body must be in place first.
  res.prepare_payload();
  return res;
}

asio::awaitable<void> writeRefusal(beast::tcp_stream& stream, HttpResponse refusal, unsigned version,
                                   std::size_t lingerBytes) {
  auto out = toBeastResponse(std::move(refusal), version, false);
  stream.expires_after(kWriteTimeout);
  auto [wec, wn] = co_await http::async_write(stream, out, kAwait);
  if (wec) co_return;
  beast::error_code ignored;
  stream.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  // One limit for the whole drain, not renewed per read, so a client trickling bytes cannot
  // stretch it.
  stream.expires_after(kLingerTime);
  std::array<char, 16 * 1024> sink;
  for (std::size_t total = 0; total < lingerBytes;) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(sink), kAwait);
    if (ec) break;
    total += n;
  }
  stream.socket().close(ignored);
}

} // namespace velmo::service
