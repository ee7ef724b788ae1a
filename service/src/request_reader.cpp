#include "request_reader.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>

namespace velmo::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

std::size_t limitOf(const RequestLimits& limits, const http::request_header<>& header) {
  return limits.bodyLimit ? limits.bodyLimit(header) : limits.largestBody;
}

// A client that sends a body after its header in smaller writes holds each one back until what it sent before is
// acknowledged (Nagle's rule); a delayed acknowledgement then stalls the upload for some 40 ms, many times over for
// a large push. Linux keeps quick acknowledgements only for a while, so this is asked again before every read.
void acknowledgeAtOnce(beast::tcp_stream& stream) {
#ifdef TCP_QUICKACK
  using QuickAck = asio::detail::socket_option::boolean<IPPROTO_TCP, TCP_QUICKACK>;
  beast::error_code ignored; // an option the system does not offer only costs speed
  stream.socket().set_option(QuickAck(true), ignored);
#else
  (void)stream;
#endif
}
} // namespace

asio::awaitable<RequestRead> readRequestHeader(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                               const RequestLimits& limits) {
  RequestRead read;
  read.parser = std::make_unique<http::request_parser<http::string_body>>();
  auto& parser = *read.parser;
  parser.header_limit(limits.headerBytes);
  parser.body_limit(limits.largestBody);
  stream.expires_after(limits.headerTimeout);
  auto [hec, hn] = co_await http::async_read_header(stream, buffer, parser, kAwait);
  if (hec == http::error::body_limit) {
    read.status = RequestReadStatus::tooLarge;
    co_return read;
  }
  if (hec && hec.category() == http::make_error_code(http::error::bad_target).category() &&
      hec != http::error::end_of_stream && hec != http::error::partial_message) {
    read.status = RequestReadStatus::malformed;
    co_return read;
  }
  if (hec) co_return read;
  const auto& header = parser.get();
  read.version = header.version();
  if (beast::websocket::is_upgrade(header)) {
    read.status = RequestReadStatus::upgrade;
    co_return read;
  }
  if (parser.content_length() && *parser.content_length() > limitOf(limits, header)) {
    read.status = RequestReadStatus::tooLarge;
    co_return read;
  }
  read.status = RequestReadStatus::header;
  co_return read;
}

bool hasBody(const RequestRead& read) {
  const auto& parser = *read.parser;
  return parser.chunked() || parser.content_length().value_or(0) > 0;
}

asio::awaitable<void> readRequestBody(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                      const RequestLimits& limits, RequestRead& read) {
  auto& parser = *read.parser;
  const auto& header = parser.get();
  read.status = RequestReadStatus::closed;
  parser.body_limit(limitOf(limits, header)); // still applies to chunked bodies
  if (beast::iequals(header[http::field::expect], "100-continue")) {
    http::response<http::empty_body> goOn{http::status::continue_, header.version()};
    auto [cec, cn] = co_await http::async_write(stream, goOn, kAwait);
    if (cec) co_return;
  }
  stream.expires_after(limits.bodyTimeout); // for the whole body
  beast::error_code bec;
  while (!parser.is_done() && !bec) {
    acknowledgeAtOnce(stream);
    auto [ec, n] = co_await http::async_read_some(stream, buffer, parser, kAwait);
    bec = ec;
  }
  if (bec == http::error::body_limit) {
    read.status = RequestReadStatus::tooLarge;
  } else if (!bec) {
    read.status = RequestReadStatus::complete;
  }
}

asio::awaitable<RequestRead> readRequest(beast::tcp_stream& stream, beast::flat_buffer& buffer,
                                         const RequestLimits& limits) {
  RequestRead read = co_await readRequestHeader(stream, buffer, limits);
  if (read.status == RequestReadStatus::header) co_await readRequestBody(stream, buffer, limits, read);
  co_return read;
}

} // namespace velmo::service
