/*
 * Drives a running service from tests over loopback, at several levels: HTTP requests on a kept
 * connection, raw bytes on a socket, a WebSocket and a whole sign-in. The HTTP and raw parts block
 * until they have an answer, an error or, for RawConnection, a timeout. The WebSocket reads
 * asynchronously on the shared I/O context, which no background thread runs, so its messages
 * arrive only while a WsClient is in next() or its destructor. The sign-in is built from the HTTP
 * client and the encoding helpers.
 */
#include "service_client.h"

#include "codec.h"

#include <arpa/inet.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/json.hpp>
#include <cctype>
#include <cerrno>
#include <deque>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo::service::testkit {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// One I/O context for every client of the process; clients are used from one thread.
asio::io_context& ioContext() {
  // Created on first use and shared, so driving it for one WebSocket client also runs handlers
  // that are ready for the others.
  static asio::io_context ioc;
  return ioc;
}

tcp::endpoint endpointOf(unsigned short port) {
  return {asio::ip::make_address("127.0.0.1"), port};
}

} // namespace

// Throws when the body is not valid JSON; errorCode() below is the variant that tolerates it.
boost::json::value Response::json() const {
  return boost::json::parse(body);
}

// Names are stored in lower case, so the lookup needs "location", not "Location". An absent header
// and an empty one both give an empty string.
std::string Response::header(const std::string& lowerName) const {
  const auto it = headers.find(lowerName);
  return it == headers.end() ? std::string() : it->second;
}

// Gives "BUSY" for {"error":{"code":"BUSY"}} and an empty string for a body of any other shape.
// Each level is checked before it is entered, so an HTML page or an empty body does not throw.
std::string Response::errorCode() const {
  boost::system::error_code ec;
  const auto j = boost::json::parse(body, ec);
  const auto* error = !ec && j.is_object() && j.get_object().contains("error") ? j.at("error").if_object() : nullptr;
  const auto* code = error && error->contains("code") ? error->at("code").if_string() : nullptr;
  return code ? std::string(*code) : std::string();
}

// An empty stream means that the next request has to connect. The buffer belongs to the current
// connection, as it can hold bytes read past the end of an answer.
struct HttpClient::Impl {
  unsigned short port;
  std::optional<beast::tcp_stream> stream;
  beast::flat_buffer buffer;
};

// Does not connect yet; the first request does.
HttpClient::HttpClient(unsigned short port, std::string token)
    : impl_(std::make_unique<Impl>()), token_(std::move(token)) {
  impl_->port = port;
}

HttpClient::~HttpClient() = default;

Response HttpClient::send(const std::string& method, const std::string& target, const boost::json::value& body) {
  return request(method, target, boost::json::serialize(body));
}

// Sends one request and waits for its answer, reusing the connection while the server keeps it
// open. A failed exchange throws and is not retried; the call after it starts on a new connection.
// HTTP error statuses are returned like any other answer.
Response HttpClient::request(const std::string& method, const std::string& target, const std::string& body,
                             const std::string& contentType) {
  if (!impl_->stream) {
    impl_->stream.emplace(ioContext());
    impl_->stream->connect(endpointOf(impl_->port));
    // Bytes left from the previous connection would otherwise be parsed as the start of this one's
    // first answer.
    impl_->buffer.clear();
    ++connects_;
  }
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  req.set(http::field::host, "127.0.0.1");
  req.set(http::field::accept, "application/json");
  if (!token_.empty()) req.set(http::field::authorization, "Bearer " + token_);
  // A POST or PUT names its content type even with an empty body; a GET without a body does not.
  if (!body.empty() || method == "POST" || method == "PUT") {
    req.set(http::field::content_type, contentType);
    req.body() = body;
  }
  req.keep_alive(true);
  req.prepare_payload();

  beast::error_code ec;
  http::write(*impl_->stream, req, ec); // a refused body still gets its answer below
  http::response_parser<http::string_body> parser;
  // 64 MiB, so that large answers are not cut off by the parser's smaller default limit.
  parser.body_limit(64 * 1024 * 1024);
  http::read(*impl_->stream, impl_->buffer, parser, ec);
  if (ec) {
    // After an error the position in the byte stream is unknown, so the connection cannot carry
    // another exchange.
    impl_->stream.reset();
    throw std::runtime_error("HTTP exchange failed: " + ec.message());
  }
  const auto& res = parser.get();
  Response out;
  out.status = res.result_int();
  out.body = res.body();
  for (const auto& f : res) {
    // Lower-cased for header(). When a header is repeated, the last value replaces the earlier
    // ones.
    std::string name(f.name_string());
    for (auto& c : name)
      c = char(std::tolower(static_cast<unsigned char>(c)));
    out.headers[name] = std::string(f.value());
  }
  if (!res.keep_alive()) impl_->stream.reset();
  return out;
}

// Reads until the server closes the connection or the read fails, and has no timeout. The bytes
// must therefore lead the server to close, for example with "Connection: close", or the call keeps
// blocking.
std::string rawExchange(unsigned short port, const std::string& bytes) {
  tcp::socket socket(ioContext());
  socket.connect(endpointOf(port));
  asio::write(socket, asio::buffer(bytes));
  std::string answer;
  beast::error_code ec;
  char buf[4096];
  for (;;) {
    const std::size_t n = socket.read_some(asio::buffer(buf), ec);
    if (ec) break;
    answer.append(buf, n);
  }
  return answer;
}

RawConnection::RawConnection(unsigned short port, int receiveBufferBytes)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  // The destructor does not run for a constructor that throws, so the later failures close the
  // descriptor themselves.
  if (fd_ < 0) throw std::runtime_error("socket failed");
  // Before connecting: the window offered at the handshake follows it.
  if (receiveBufferBytes > 0 &&
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes) != 0) {
    ::close(fd_);
    throw std::runtime_error("setsockopt SO_RCVBUF failed");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    throw std::runtime_error("connect failed");
  }
}

RawConnection::~RawConnection() {
  ::close(fd_);
}

// Returns how many bytes the kernel accepted before the timeout or an error. Less than the full
// size is a normal result when the peer has stopped reading and the buffers are full.
std::size_t RawConnection::send(const std::string& bytes, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd_, POLLOUT, 0};
    // The deadline is checked before poll, because a negative timeout would make it wait without
    // limit.
    if (left <= 0 || ::poll(&p, 1, int(left)) <= 0 || (p.revents & (POLLERR | POLLHUP))) break;
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the process. MSG_DONTWAIT keeps a large send from blocking past the deadline.
    const auto n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      break;
    }
    sent += std::size_t(n);
  }
  return sent;
}

// Collects whatever arrives until the peer closes or the timeout ends. On a connection that stays
// open it takes the whole timeout, even after a complete answer.
std::string RawConnection::receive(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string answer;
  char buf[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) break;
    const auto n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) break;
    answer.append(buf, std::size_t(n));
  }
  return answer;
}

// Shared ownership lets a pending read keep the stream and its buffer alive until its handler has
// run, even if the WsClient is gone by then.
struct WsClient::Impl : std::enable_shared_from_this<WsClient::Impl> {
  explicit Impl(asio::io_context& ioc) : ws(ioc) {}
  websocket::stream<tcp::socket> ws;
  beast::flat_buffer buffer;
  std::deque<std::string> inbox;
  bool closed = false;

  // Starts the next read, and its handler calls this again, so one read is outstanding at a time,
  // as the stream requires. An error ends the chain and sets closed.
  void arm() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->closed = true;
        return;
      }
      self->inbox.push_back(beast::buffers_to_string(self->buffer.data()));
      // Without this the next message would be appended to the one just delivered.
      self->buffer.consume(self->buffer.size());
      self->arm();
    });
  }
};

// A refused handshake does not throw: its status is kept, the client counts as closed and no read
// is started. Failing to connect does throw.
WsClient::WsClient(unsigned short port, const std::string& token) : impl_(std::make_shared<Impl>(ioContext())) {
  impl_->ws.next_layer().connect(endpointOf(port));
  if (!token.empty())
    impl_->ws.set_option(websocket::stream_base::decorator(
        [token](websocket::request_type& req) { req.set(http::field::authorization, "Bearer " + token); }));
  websocket::response_type res;
  beast::error_code ec;
  impl_->ws.handshake(res, "127.0.0.1", "/api/v1/ws", ec);
  handshakeStatus_ = res.result_int();
  if (ec) {
    impl_->closed = true;
    return;
  }
  impl_->arm();
}

// Closes the socket without a WebSocket closing handshake. That makes the pending read fail, and
// poll() runs its handler, which releases the last reference to the Impl.
WsClient::~WsClient() {
  if (!impl_->closed) {
    beast::error_code ec;
    impl_->ws.next_layer().close(ec);
    ioContext().restart();
    ioContext().poll();
  }
}

// Messages that arrived before a close are still handed out in order. Nothing is returned both on
// timeout and on a closed channel; closedByServer() tells them apart.
std::optional<std::string> WsClient::next(std::chrono::milliseconds timeout) {
  auto& ioc = ioContext();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (impl_->inbox.empty() && !impl_->closed && std::chrono::steady_clock::now() < deadline) {
    // A context that ran out of work stays stopped and would return at once. One handler may
    // belong to another client or be just a step of a read, hence the loop.
    ioc.restart();
    ioc.run_one_until(deadline);
  }
  if (impl_->inbox.empty()) return std::nullopt;
  std::string msg = std::move(impl_->inbox.front());
  impl_->inbox.pop_front();
  return msg;
}

// Also true after a refused handshake. A close is noticed only once the I/O context has been run,
// so call next() first.
bool WsClient::closedByServer() const {
  return impl_->closed;
}

std::string textOf(const boost::json::value& value) {
  return boost::json::value_to<std::string>(value);
}

std::string base64(const std::string& bytes) {
  // Every 3 bytes begun take 4 characters, and EVP_EncodeBlock adds a terminating NUL: 32 bytes
  // need 44 + 1, and the resize below drops the NUL.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
  out.resize(std::size_t(n));
  return out;
}

// The URL-safe alphabet without padding: 32 bytes give 44 characters ending in one "=", so 43
// remain.
std::string base64Url(const std::string& bytes) {
  std::string s = base64(bytes);
  for (auto& c : s)
    c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!s.empty() && s.back() == '=')
    s.pop_back();
  return s;
}

// Digests, ids and URL forms come from the service's own codec, which has unit tests of its own; Base64 above
// stays independent so that the tests check the wire encoding against a second implementation.
std::string sha256(const std::string& bytes) {
  return codec::sha256(bytes);
}

std::string randomBytes(std::size_t n) {
  return codec::randomBytes(n);
}

std::string newUuid() {
  return codec::newUuid();
}

std::string urlEncode(const std::string& text) {
  return codec::percentEncode(text);
}

std::map<std::string, std::string> queryOf(const std::string& url) {
  const auto q = url.find('?');
  if (q == std::string::npos) return {};
  return codec::parseQuery(std::string_view(url).substr(q + 1));
}

SignedInDevice signIn(unsigned short port, const std::string& userName, const std::string& deviceName) {
  return signIn(port, port, userName, deviceName);
}

// Walks through the authorisation code flow with PKCE, then exchanges the ID token at the service
// for a device token. Any step with an unexpected status throws, so a returned device is signed
// in.
SignedInDevice signIn(unsigned short providerPort, unsigned short servicePort, const std::string& userName,
                      const std::string& deviceName) {
  HttpClient http(providerPort);
  const std::string verifier = base64Url(randomBytes(32));
  // The hash is taken over the verifier's text, not over the 32 bytes it encodes, since the text
  // is what the token request sends.
  const std::string challenge = base64Url(sha256(verifier));
  const std::string state = base64Url(randomBytes(16));
  // Nothing needs to listen here: HttpClient does not follow redirects, and the code is read from
  // the Location header.
  const std::string redirect = "http://127.0.0.1:51234/callback";
  const auto auth = http.get("/oidc/auth?client_id=velmonotes&redirect_uri=" + urlEncode(redirect) +
                             "&response_type=code&scope=openid+profile&code_challenge=" + challenge +
                             "&code_challenge_method=S256&state=" + state + "&login_hint=" + urlEncode(userName));
  const auto params = queryOf(auth.header("location"));
  if (auth.status != 302 || !params.count("code") || params.at("state") != state)
    throw std::runtime_error("authorisation failed");
  // Repeats the redirect address of the first request and reveals the verifier behind its
  // challenge; the protocol ties the code to both.
  const auto tokenRes =
      http.request("POST", "/oidc/token",
                   "grant_type=authorization_code&code=" + urlEncode(params.at("code")) +
                       "&redirect_uri=" + urlEncode(redirect) + "&client_id=velmonotes&code_verifier=" + verifier,
                   "application/x-www-form-urlencoded");
  if (tokenRes.status != 200) throw std::runtime_error("token exchange failed: " + tokenRes.body);
  SignedInDevice d;
  // Random bytes of a key's length; no private key belongs to them.
  d.publicKey = base64Url(randomBytes(32));
  HttpClient service(servicePort);
  const auto res =
      service.send("POST", "/api/v1/auth/velmoid",
                   {{"idToken", tokenRes.json().at("id_token")},
                    {"device", {{"name", deviceName}, {"platform", "windows"}, {"publicKey", d.publicKey}}}});
  if (res.status != 200) throw std::runtime_error("sign-in exchange failed: " + res.body);
  const auto j = res.json();
  d.token = textOf(j.at("token"));
  d.deviceId = textOf(j.at("deviceId"));
  d.sub = textOf(j.at("account").at("sub"));
  return d;
}

} // namespace velmo::service::testkit
