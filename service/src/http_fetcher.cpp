/*
 * Fetches a small document with one HTTP GET, written as coroutines. httpGet parses and vets the
 * address, resolves the host and opens either a plain or a TLS stream; exchange then sends the
 * request and reads the answer over whichever stream it was given. Network failures are not told
 * apart: they end as an empty optional.
 */
#include "http_fetcher.h"

#include "web_url.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>

namespace velmo::service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto kTimeout = std::chrono::seconds(10);
constexpr std::size_t kMaxBody = 1024 * 1024;
// Makes an operation hand back its error code in a tuple instead of throwing, hence the error
// checks after the network calls.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);

template <typename Stream> asio::awaitable<std::optional<std::string>> exchange(Stream& stream, const WebUrl& url) {
  http::request<http::empty_body> req{http::verb::get, url.target, 11};
  req.set(http::field::host, url.hostHeader());
  req.set(http::field::accept, "application/json");
  req.set(http::field::user_agent, "velmo-notes-service");
  // Restarts the clock: request and answer share ten fresh seconds, apart from those spent on
  // connecting.
  beast::get_lowest_layer(stream).expires_after(kTimeout);
  auto [wec, wn] = co_await http::async_write(stream, req, kAwait);
  if (wec) co_return std::nullopt;
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // A body above 1 MiB makes the read fail, so the caller gets nothing rather than a cut-off text.
  parser.body_limit(kMaxBody);
  auto [rec, rn] = co_await http::async_read(stream, buffer, parser, kAwait);
  if (rec || parser.get().result() != http::status::ok) co_return std::nullopt;
  co_return std::move(parser.get().body());
}

} // namespace

asio::awaitable<std::optional<std::string>> httpGet(std::string address) {
  const auto url = parseWebUrl(address);
  if (!url || !isTrustworthyTransport(*url)) co_return std::nullopt;
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  auto [ec, endpoints] = co_await resolver.async_resolve(url->host, url->port, kAwait);
  if (ec) co_return std::nullopt;

  if (!url->tls) {
    beast::tcp_stream stream(executor);
    stream.expires_after(kTimeout);
    auto [cec, ep] = co_await stream.async_connect(endpoints, kAwait);
    if (cec) co_return std::nullopt;
    // Awaited here so that the local stream outlives exchange, which holds only a reference to it.
    co_return co_await exchange(stream, *url);
  }

  asio::ssl::context ctx(asio::ssl::context::tls_client);
  ctx.set_default_verify_paths();
  ctx.set_verify_mode(asio::ssl::verify_peer);
  beast::ssl_stream<beast::tcp_stream> stream(executor, ctx);
  // The server name must be set before the handshake, as it travels in the client's first message.
  if (!SSL_set_tlsext_host_name(stream.native_handle(), url->host.c_str())) co_return std::nullopt;
  stream.set_verify_callback(asio::ssl::host_name_verification(url->host));
  // This one deadline covers both the TCP connect and the TLS handshake.
  beast::get_lowest_layer(stream).expires_after(kTimeout);
  auto [cec, ep] = co_await beast::get_lowest_layer(stream).async_connect(endpoints, kAwait);
  if (cec) co_return std::nullopt;
  auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::client, kAwait);
  if (hec) co_return std::nullopt;
  co_return co_await exchange(stream, *url);
}

} // namespace velmo::service
