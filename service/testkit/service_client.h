#pragma once

#include <boost/json/value.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmo::service::testkit {

struct Response {
  int status = 0;
  std::string body;
  std::map<std::string, std::string> headers; // names in lower case

  boost::json::value json() const; // throws when the body is not JSON
  std::string header(const std::string& lowerName) const;
  std::string errorCode() const; // "error"."code", or "" when absent
};

// A blocking HTTP/1.1 client over one keep-alive connection to 127.0.0.1 (reconnects when the server closed it).
class HttpClient {
public:
  explicit HttpClient(unsigned short port, std::string token = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void setToken(std::string token) { token_ = std::move(token); }
  const std::string& token() const { return token_; }

  Response request(const std::string& method, const std::string& target, const std::string& body = {},
                   const std::string& contentType = "application/json");
  Response get(const std::string& target) { return request("GET", target); }
  Response send(const std::string& method, const std::string& target, const boost::json::value& body);
  // How many times a fresh connection had to be made (to check keep-alive).
  int connects() const { return connects_; }

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string token_;
  int connects_ = 0;
};

// Sends raw bytes on a fresh connection and returns everything the server answers until it closes.
std::string rawExchange(unsigned short port, const std::string& bytes);

// A plain TCP connection to 127.0.0.1 for what a well-behaved client would not do: send part of a request, wait for
// an answer before (or instead of) the body, stall.
class RawConnection {
public:
  // `receiveBufferBytes`: when set, the system's receive buffer of this end, so that a peer that writes while
  // nothing is read fills it soon.
  explicit RawConnection(unsigned short port, int receiveBufferBytes = 0);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  // Sends all of `bytes` unless the server closes or resets the connection first (or `timeout` passes); the bytes
  // the system took.
  std::size_t send(const std::string& bytes, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // What arrives until the server closes the connection or `timeout` passes.
  std::string receive(std::chrono::milliseconds timeout);

private:
  int fd_ = -1;
};

// A WebSocket client of the live channel; received text frames are queued as they arrive.
class WsClient {
public:
  WsClient(unsigned short port, const std::string& token);
  ~WsClient();
  WsClient(const WsClient&) = delete;
  WsClient& operator=(const WsClient&) = delete;

  // Status of the handshake: 101 when the channel is open, else the HTTP status of the refusal.
  int handshakeStatus() const { return handshakeStatus_; }
  // The next text frame, waiting at most `timeout`; nothing on time-out or when the channel closed.
  std::optional<std::string> next(std::chrono::milliseconds timeout);
  bool closedByServer() const;

private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  int handshakeStatus_ = 0;
};

// The whole sign-in of one device: authorisation request with PKCE through the development identity
// provider (as the browser would), code exchange, then the service's sign-in exchange.
struct SignedInDevice {
  std::string token;
  std::string deviceId;
  std::string sub;
  std::string publicKey;
};
SignedInDevice signIn(unsigned short port, const std::string& userName, const std::string& deviceName);
// The same with the identity provider of one service and the sign-in exchange at another that trusts it.
SignedInDevice signIn(unsigned short providerPort, unsigned short servicePort, const std::string& userName,
                      const std::string& deviceName);

// The text of a JSON string value (throws for any other kind of value).
std::string textOf(const boost::json::value& value);

std::string base64(const std::string& bytes);
std::string base64Url(const std::string& bytes);
std::string sha256(const std::string& bytes);
std::string randomBytes(std::size_t n);
std::string newUuid();
std::string urlEncode(const std::string& text);
// Query parameters of a URL (after "?"), decoded.
std::map<std::string, std::string> queryOf(const std::string& url);

} // namespace velmo::service::testkit
