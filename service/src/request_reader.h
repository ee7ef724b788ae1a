#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace velmo::service {

// How much of a request is read, and how long the reading may take.
struct RequestLimits {
  std::size_t headerBytes = 16 * 1024;
  // A declared length above this is refused while the header is read, before anything else is looked at.
  std::size_t largestBody = 64 * 1024;
  // The limit of one request's body, decided from its header (a fixed limit when empty: `largestBody`).
  std::function<std::size_t(const boost::beast::http::request_header<>&)> bodyLimit;
  std::chrono::steady_clock::duration headerTimeout = std::chrono::seconds(60);
  std::chrono::steady_clock::duration bodyTimeout = std::chrono::seconds(300);
};

enum class RequestReadStatus {
  complete,  // the whole request was read
  header,    // the header was read and the body (if any) is still to come: readRequestBody
  upgrade,   // a WebSocket upgrade: only its header was read, the stream is the caller's to hand on
  tooLarge,  // the body is over its limit and the rest of it may still be on the wire
  malformed, // the bytes are not HTTP that can be read
  closed,    // the connection ended, failed or timed out before a whole request
};

struct RequestRead {
  RequestReadStatus status = RequestReadStatus::closed;
  // The request as far as it was read (header and body when complete, the header of an upgrade).
  std::unique_ptr<boost::beast::http::request_parser<boost::beast::http::string_body>> parser;
  unsigned version = 11; // HTTP version to answer in: the request's own once its header was read
};

// Reads one request from `stream`: the header within its limit, then (unless it asks for an upgrade) the body within
// the limit its header gets, answering "100 Continue" when the client waits for it. Bytes read past the request stay
// in `buffer` for the next one.
boost::asio::awaitable<RequestRead> readRequest(boost::beast::tcp_stream& stream, boost::beast::flat_buffer& buffer,
                                                const RequestLimits& limits);
// The same in two steps, so that a request can be refused on its header alone: the header (status `header`, or
// `tooLarge` when it declares a body over its limit), then the body of a read that stopped at its header.
boost::asio::awaitable<RequestRead> readRequestHeader(boost::beast::tcp_stream& stream,
                                                      boost::beast::flat_buffer& buffer, const RequestLimits& limits);
boost::asio::awaitable<void> readRequestBody(boost::beast::tcp_stream& stream, boost::beast::flat_buffer& buffer,
                                             const RequestLimits& limits, RequestRead& read);
// Whether the request has a body still to read (declared or chunked).
bool hasBody(const RequestRead& read);

} // namespace velmo::service
