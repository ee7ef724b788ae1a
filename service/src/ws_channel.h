#pragma once

#include "admission.h"
#include "live_hub.h"
#include "storage.h"

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <deque>
#include <memory>
#include <string>

namespace velmo::service {

// One device's live channel: events are queued and written one at a time; incoming frames are only read so that
// pings are answered and a closed connection is noticed. Everything it does runs on its connection's strand;
// send() and close() may be called from any thread.
class WsChannel final : public LiveChannel, public std::enable_shared_from_this<WsChannel> {
public:
  WsChannel(boost::beast::tcp_stream&& stream, LiveHub& hub, Admission::ConnectionSlot slot);

  // Completes the handshake and serves the channel until it closes; a 429 answer when the account already holds
  // `channelLimit` channels.
  static boost::asio::awaitable<void>
  run(std::shared_ptr<WsChannel> self,
      std::unique_ptr<boost::beast::http::request<boost::beast::http::string_body>> req, DeviceAuth auth,
      std::size_t channelLimit);

  void send(std::string message) override;
  void close() override;

private:
  void startWriter();
  static boost::asio::awaitable<void> writeLoop(std::shared_ptr<WsChannel> self);

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  LiveHub& hub_;
  Admission::ConnectionSlot slot_;
  std::deque<std::string> outbox_;
  bool accepted_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
};

} // namespace velmo::service
