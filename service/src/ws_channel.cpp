#include "ws_channel.h"

#include "api_service.h"
#include "http_response_writer.h"
#include "spawn_guarded.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <iostream>

namespace velmo::service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
// Events waiting for a device that does not read them; past this the channel is dropped (the device catches up by
// pulling when it reconnects) rather than holding ever more memory.
constexpr std::size_t kMaxOutbox = 64;
constexpr int kSendBufferBytes = 16 * 1024;

} // namespace

WsChannel::WsChannel(beast::tcp_stream&& stream, LiveHub& hub, Admission::ConnectionSlot slot)
    : ws_(std::move(stream)), hub_(hub), slot_(std::move(slot)) {}

asio::awaitable<void> WsChannel::run(std::shared_ptr<WsChannel> self,
                                     std::unique_ptr<http::request<http::string_body>> req, DeviceAuth auth,
                                     std::size_t channelLimit) {
  auto& tcp = beast::get_lowest_layer(self->ws_);
  // Added before the handshake so that no event of the account is missed; what arrives meanwhile waits in the outbox.
  if (!self->hub_.add(auth.accountId, auth.deviceId, self, channelLimit)) {
    co_await writeRefusal(tcp, errorResponse(429, "TOO_MANY_CHANNELS", "this account holds too many live channels", 30),
                          req->version());
    co_return;
  }
  tcp.expires_never();
  // Events are a few dozen bytes each: a small send buffer keeps the kernel's memory per channel small too, and a
  // device that stopped reading shows in the outbox after hundreds of events rather than after a megabyte.
  beast::error_code ignored;
  tcp.socket().set_option(asio::socket_base::send_buffer_size(kSendBufferBytes), ignored);
  websocket::stream_base::timeout timeouts{std::chrono::seconds(30), std::chrono::seconds(120), true};
  self->ws_.set_option(timeouts);
  self->ws_.set_option(websocket::stream_base::decorator(
      [](websocket::response_type& res) { res.set(http::field::server, "velmo-notes-service"); }));
  self->ws_.read_message_max(64 * 1024);
  auto [aec] = co_await self->ws_.async_accept(*req, kAwait);
  req.reset();
  if (!aec) {
    self->accepted_ = true;
    if (!self->outbox_.empty() || self->closing_) self->startWriter();
    beast::flat_buffer buffer;
    for (;;) {
      auto [ec, n] = co_await self->ws_.async_read(buffer, kAwait);
      if (ec) break;
      buffer.consume(buffer.size());
    }
  }
  self->closed_ = true;
  self->hub_.remove(self.get());
}

void WsChannel::send(std::string message) {
  asio::post(ws_.get_executor(), [self = shared_from_this(), message = std::move(message)]() mutable {
    if (self->closed_ || self->closing_) return;
    if (self->outbox_.size() >= kMaxOutbox) {
      // Once: every later event finds the channel closed.
      std::cerr << "velmo-notes-service: closed a live channel whose device stopped reading (" << kMaxOutbox
                << " events waiting); it catches up when it reconnects\n";
      self->closed_ = true;
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
      return;
    }
    self->outbox_.push_back(std::move(message));
    self->startWriter();
  });
}

void WsChannel::close() {
  asio::post(ws_.get_executor(), [self = shared_from_this()] {
    if (self->closed_ || self->closing_) return;
    self->closing_ = true;
    self->startWriter();
  });
}

void WsChannel::startWriter() {
  if (writing_ || !accepted_) return;
  writing_ = true;
  spawnGuarded(ws_.get_executor(), "live channel writer", writeLoop(shared_from_this()));
}

asio::awaitable<void> WsChannel::writeLoop(std::shared_ptr<WsChannel> self) {
  while (!self->outbox_.empty() && !self->closed_) {
    self->ws_.text(true);
    auto [ec, n] = co_await self->ws_.async_write(asio::buffer(self->outbox_.front()), kAwait);
    self->outbox_.pop_front();
    if (ec) self->closed_ = true;
  }
  if (self->closing_ && !self->closed_) {
    self->closed_ = true;
    auto [ec] =
        co_await self->ws_.async_close(websocket::close_reason(websocket::close_code::policy_error, "revoked"), kAwait);
    (void)ec;
  }
  self->outbox_.clear();
  self->writing_ = false;
}

} // namespace velmo::service
