/*
 * Runs the HTTP service on a single I/O thread, so the state shared by its coroutines needs no
 * locks but can change across each co_await. An accept loop starts one session per connection,
 * which reads requests in turn, has the core answer them and writes the results. An authorised
 * upgrade on the live path moves the connection out of its session into a channel registered with
 * the hub. Events that come out of later requests go to the relay, which passes them on to such
 * channels. A signal closes the acceptor and the channels, then stops the loop.
 */
#include "service_runner.h"

#include "api_service.h"
#include "codec.h"
#include "http_fetcher.h"
#include "json_text.h"
#include "jwks_key_set.h"
#include "live_hub.h"
#include "oidc_provider.h"
#include "request_reader.h"
#include "service_backend.h"
#include "service_options.h"
#include "signing_key.h"
#include "spawn_guarded.h"
#include "web_url.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <iostream>
#include <memory>
#include <sys/stat.h>

namespace velmo::service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Makes an awaited operation return its error code with the result instead of throwing, so a
// dropped connection is an ordinary branch.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr auto kIdleTimeout = std::chrono::seconds(60);
constexpr auto kBodyTimeout = std::chrono::seconds(300);
// Age after which a sign-in fetches the issuer's keys again before it is handled.
constexpr std::int64_t kKeysMaxAgeMs = 3600 * 1000;
// Smallest age at which an answer that asks for fresh keys gets them. It keeps a run of such
// requests from causing a fetch each time.
constexpr std::int64_t kKeysMinRefreshMs = 30 * 1000;
constexpr std::size_t kHeaderLimit = 16 * 1024;

// Everything one service process holds; lives on the single I/O thread.
class ServiceCore {
public:
  // Without a configured issuer the service names its own provider under the public URL. The
  // handover lifetime changes from seconds to milliseconds here, so the default 300 becomes
  // 300000.
  ServiceCore(const ServiceOptions& options, const std::string& publicUrl, asio::any_io_executor executor)
      : storage_(openStorage(options)), key_(SigningKey::loadOrCreate(options.dataDir / "oidc-signing-key.pem")),
        oidc_(key_, publicUrl + "/oidc"), api_(*storage_, issuerKeys_,
                                               ApiConfig{options.issuer.empty() ? publicUrl + "/oidc" : options.issuer,
                                                         options.handoverTtlSeconds * 1000, options.pageSize}),
        relay_(openLiveRelay(options, std::move(executor), hub_)), publicUrl_(publicUrl),
        servesDevIdentityProvider_(servesDevIdentityProvider(options)) {}

  ApiService& api() { return api_; }
  LiveHub& hub() { return hub_; }

  // Answers one request, fetching the issuer's keys first when a sign-in finds none or finds them
  // over an hour old. The request is taken by value because it must outlive the awaits and may be
  // dispatched twice.
  asio::awaitable<HttpResponse> serve(HttpRequest request) {
    const bool signIn = request.method == "POST" && request.path == "/api/v1/auth/velmoid";
    if (signIn && (issuerKeys_.empty() || codec::nowMs() - keysFetchedAt_ > kKeysMaxAgeMs)) co_await refreshKeys();
    HttpResponse response = dispatch(request);
    // The answer may have failed only because the issuer changed its keys. There is one retry at
    // most, and its answer replaces the first, so only the events of the final answer are
    // published.
    if (response.wantsFreshKeys && codec::nowMs() - keysFetchedAt_ > kKeysMinRefreshMs) {
      co_await refreshKeys();
      response = dispatch(request);
    }
    // Events leave once the request has been handled and before its answer is written, so another
    // device may hear of a change before the sender has its reply.
    for (const auto& e : response.events)
      relay_->publish(e);
    for (const auto& d : response.closeDevices)
      relay_->closeDevice(d);
    co_return response;
  }

private:
  HttpResponse dispatch(const HttpRequest& request) {
    if (request.path.rfind("/api/v1/", 0) == 0) return api_.handle(request);
    if (servesDevIdentityProvider_ && request.path.rfind("/oidc/", 0) == 0) return oidc_.handle(request);
    HttpResponse r;
    r.status = 404;
    r.contentType = "application/json; charset=utf-8";
    r.body = errorJson("NOT_FOUND", "not found");
    return r;
  }

  // The issuer's documents; our own are read in-process, anything else over the network.
  asio::awaitable<std::optional<boost::json::object>> fetchJson(const std::string& url) {
    std::optional<std::string> body;
    const std::string own = publicUrl_ + "/oidc/";
    if (servesDevIdentityProvider_ && url.rfind(own, 0) == 0) {
      HttpRequest local;
      local.method = "GET";
      // Cuts the public URL off and splits the rest as a real request would be: what follows it,
      // such as "/oidc/keys?x=1", becomes the path "/oidc/keys" and the query "x=1".
      local.path = url.substr(publicUrl_.size());
      const auto q = local.path.find('?');
      if (q != std::string::npos) {
        local.query = local.path.substr(q + 1);
        local.path.resize(q);
      }
      HttpResponse r = oidc_.handle(local);
      if (r.status == 200) body = std::move(r.body);
    } else {
      body = co_await httpGet(url);
    }
    if (!body) co_return std::nullopt;
    auto json = parseJson(*body);
    if (!json || !json->is_object()) co_return std::nullopt;
    co_return std::move(json->as_object());
  }

  // Follows the issuer's discovery document to its key set and installs that. Each failure is
  // logged and returns early, which leaves the previous keys and their fetch time as they were.
  asio::awaitable<void> refreshKeys() {
    const std::string& issuer = api_.config().issuer;
    const auto discovery = co_await fetchJson(issuer + "/.well-known/openid-configuration");
    const auto* issuerValue = discovery ? discovery->if_contains("issuer") : nullptr;
    const auto* jwksUri = discovery ? discovery->if_contains("jwks_uri") : nullptr;
    // The document must name exactly the issuer it was fetched for, compared character by
    // character, so that one issuer's document cannot stand in for another's.
    if (!issuerValue || !issuerValue->is_string() || issuerValue->get_string() != issuer || !jwksUri ||
        !jwksUri->is_string()) {
      std::cerr << "velmo-notes-service: cannot read the discovery document of " << issuer << '\n';
      co_return;
    }
    const std::string jwksUrl(jwksUri->get_string());
    // The key address comes from the fetched document rather than the command line, so it has to
    // pass the transport check on its own.
    if (const auto url = parseWebUrl(jwksUrl); !url || !isTrustworthyTransport(*url)) {
      std::cerr << "velmo-notes-service: refusing the signing keys of " << issuer
                << ": its jwks_uri is not an https:// address\n";
      co_return;
    }
    const auto jwks = co_await fetchJson(jwksUrl);
    if (!jwks) {
      std::cerr << "velmo-notes-service: cannot read the signing keys of " << issuer << '\n';
      co_return;
    }
    // Keys and time change together without an await between them, so no request sees new keys
    // with an old time.
    issuerKeys_.replace(*jwks);
    keysFetchedAt_ = codec::nowMs();
  }

  // Members are built in the order declared here, whatever the initialiser list says, and
  // destroyed in reverse. The key must precede the provider, and the storage and issuer keys must
  // precede the API that is given them.
  std::unique_ptr<Storage> storage_;
  SigningKey key_;
  JwksKeySet issuerKeys_;
  OidcProvider oidc_;
  ApiService api_;
  LiveHub hub_;
  std::shared_ptr<LiveRelay> relay_; // after the hub it delivers to
  std::string publicUrl_;
  std::int64_t keysFetchedAt_ = 0;
  bool servesDevIdentityProvider_;
};

// One device's live channel: events are queued and written one at a time; incoming frames are only read
// so that pings are answered and a closed connection is noticed.
class WsChannel final : public LiveChannel, public std::enable_shared_from_this<WsChannel> {
public:
  WsChannel(beast::tcp_stream&& stream, LiveHub& hub) : ws_(std::move(stream)), hub_(hub) {}

  auto executor() { return ws_.get_executor(); }

  // Owns the channel for its whole life: handshake, registration, then reading until the
  // connection fails or closes. The shared pointer passed in keeps the object alive across the
  // awaits.
  static asio::awaitable<void> run(std::shared_ptr<WsChannel> self,
                                   std::unique_ptr<http::request<http::string_body>> req, DeviceAuth auth) {
    // The deadline left from reading the header would otherwise cut the channel off. The WebSocket
    // timeouts replace it: 30 seconds for the handshake and 120 seconds of silence, with pings to
    // keep a quiet but living connection open.
    beast::get_lowest_layer(self->ws_).expires_never();
    websocket::stream_base::timeout timeouts{std::chrono::seconds(30), std::chrono::seconds(120), true};
    self->ws_.set_option(timeouts);
    self->ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "velmo-notes-service"); }));
    self->ws_.read_message_max(64 * 1024);
    // The upgrade request was already read from the socket, so it is handed over instead of being
    // read again. It is freed right after, since this coroutine may run for days.
    auto [aec] = co_await self->ws_.async_accept(*req, kAwait);
    req.reset();
    if (aec) co_return;
    // Registered only after the handshake, so no event is written before the client can take it.
    self->hub_.add(auth.accountId, auth.deviceId, self);
    beast::flat_buffer buffer;
    for (;;) {
      auto [ec, n] = co_await self->ws_.async_read(buffer, kAwait);
      if (ec) break;
      // Reading appends to the buffer, so without this it would grow up to the limit with frames
      // nobody uses.
      buffer.consume(buffer.size());
    }
    // Set first, so that a writer still running stops after its current message and later sends
    // are dropped.
    self->closed_ = true;
    self->hub_.remove(self.get());
  }

  void send(std::string message) override {
    if (closed_ || closing_) return;
    outbox_.push_back(std::move(message));
    startWriter();
  }

  // Does not close at once: the writer first sends what is already queued, then the close frame.
  // Messages sent after this call are dropped.
  void close() override {
    if (closed_ || closing_) return;
    closing_ = true;
    startWriter();
  }

private:
  // The stream allows only one write at a time, and `writing_` guards that. A writer already
  // running needs no wake-up, since it looks at the queue and at `closing_` again after each
  // message.
  void startWriter() {
    if (writing_) return;
    writing_ = true;
    spawnGuarded(ws_.get_executor(), "live channel writer", writeLoop(shared_from_this()));
  }

  static asio::awaitable<void> writeLoop(std::shared_ptr<WsChannel> self) {
    while (!self->outbox_.empty() && !self->closed_) {
      self->ws_.text(true);
      auto [ec, n] = co_await self->ws_.async_write(asio::buffer(self->outbox_.front()), kAwait);
      // Removed only now because the write was using the string's memory. Messages added meanwhile
      // go to the back of the deque, which leaves the front element in place.
      self->outbox_.pop_front();
      if (ec) self->closed_ = true;
    }
    if (self->closing_ && !self->closed_) {
      // Set before the await, so nothing is queued while the close frame is on its way.
      self->closed_ = true;
      auto [ec] = co_await self->ws_.async_close(
          websocket::close_reason(websocket::close_code::policy_error, "revoked"), kAwait);
      (void)ec;
    }
    self->outbox_.clear();
    // There is no await between the last look at an empty queue and this line, so a message cannot
    // slip in unnoticed; the next send starts a new writer.
    self->writing_ = false;
  }

  websocket::stream<beast::tcp_stream> ws_;
  LiveHub& hub_;
  std::deque<std::string> outbox_;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
};

// Copies everything but the body, which the session moves over itself to avoid copying a large
// upload. The target is split at the first "?" before the path is decoded, so an encoded question
// mark stays part of the path. The query is passed on undecoded.
template <typename Body> HttpRequest toRequest(const http::request<Body>& req) {
  HttpRequest r;
  r.method = std::string(req.method_string());
  const std::string target(req.target());
  const auto q = target.find('?');
  r.path = codec::percentDecode(target.substr(0, q), false);
  if (q != std::string::npos) r.query = target.substr(q + 1);
  r.authorization = std::string(req[http::field::authorization]);
  r.contentType = std::string(req[http::field::content_type]);
  return r;
}

http::response<http::string_body> toResponse(HttpResponse&& r, unsigned version, bool keepAlive) {
  http::response<http::string_body> res{static_cast<http::status>(r.status), version};
  res.set(http::field::server, "velmo-notes-service");
  if (!r.contentType.empty()) res.set(http::field::content_type, r.contentType);
  for (auto& [name, value] : r.headers)
    res.set(name, value);
  res.body() = std::move(r.body);
  res.keep_alive(keepAlive);
  // Must come after the body is in place, since it derives the Content-Length from it.
  res.prepare_payload();
  return res;
}

HttpResponse plainError(int status, const std::string& code, const std::string& message) {
  HttpResponse r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  r.body = errorJson(code, message);
  return r;
}

// Reads and drops what the client still sends after a refusal, so that closing does not reset the
// connection before the client has read the answer.
asio::awaitable<void> drain(beast::tcp_stream& stream) {
  beast::error_code ignored;
  // Closing only the sending side tells the client that the answer is complete while its remaining
  // bytes can still be received.
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  // Set once, outside the loop, so the five seconds cover the whole draining and a client that
  // trickles bytes cannot extend them. The byte count below bounds a fast one.
  stream.expires_after(std::chrono::seconds(5));
  std::array<char, 64 * 1024> sink;
  std::size_t total = 0;
  while (total < 2 * kMaxBlobBytes) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(sink), kAwait);
    if (ec) break;
    total += n;
  }
}

// The rest of the body is still on the wire, so the connection cannot be reused after this answer.
asio::awaitable<void> refuseTooLarge(beast::tcp_stream& stream, unsigned version) {
  auto out = toResponse(plainError(413, "TOO_LARGE", "request body too large"), version, false);
  stream.expires_after(kBodyTimeout);
  auto [ec, n] = co_await http::async_write(stream, out, kAwait);
  if (!ec) co_await drain(stream);
}

// Serves the requests of one connection one after another. The buffer lives outside the loop
// because it may already hold the start of the next request.
asio::awaitable<void> httpSession(std::shared_ptr<ServiceCore> core, tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  RequestLimits limits;
  limits.headerBytes = kHeaderLimit;
  limits.largestBody = kMaxBlobBytes;
  // Only a PUT below the blob path gets the large limit. The target is compared as sent, before
  // decoding, so a path written with percent escapes gets the JSON limit.
  limits.bodyLimit = [](const http::request_header<>& header) {
    const bool blobUpload =
        header.method() == http::verb::put && std::string(header.target()).rfind("/api/v1/blobs/", 0) == 0;
    return blobUpload ? kMaxBlobBytes : kMaxJsonBodyBytes;
  };
  limits.headerTimeout = kIdleTimeout;
  limits.bodyTimeout = kBodyTimeout;
  for (;;) {
    RequestRead read = co_await readRequest(stream, buffer, limits);
    if (read.status == RequestReadStatus::tooLarge) {
      co_await refuseTooLarge(stream, read.version);
      co_return;
    }
    if (read.status == RequestReadStatus::malformed) {
      // Not HTTP we can read: say so once, then drop the connection.
      auto out = toResponse(plainError(400, "BAD_REQUEST", "malformed HTTP request"), read.version, false);
      co_await http::async_write(stream, out, kAwait);
      break;
    }
    if (read.status == RequestReadStatus::closed) break;

    if (read.status == RequestReadStatus::upgrade) {
      const auto& header = read.parser->get();
      const std::string target(header.target());
      const bool live = target.substr(0, target.find('?')) == "/api/v1/ws";
      // The token is checked before the handshake, while a refusal can still be sent as a plain
      // HTTP answer.
      const auto auth = live ? core->api().authenticate(std::string(header[http::field::authorization])) : std::nullopt;
      if (auth) {
        auto req = std::make_unique<http::request<http::string_body>>(read.parser->release());
        auto channel = std::make_shared<WsChannel>(std::move(stream), core->hub());
        spawnGuarded(channel->executor(), "live channel", WsChannel::run(channel, std::move(req), *auth));
        // The stream was moved into the channel, so the session must end here without reaching the
        // shutdown below.
        co_return;
      }
      auto res = live ? plainError(401, "UNAUTHORIZED", "missing, unknown or revoked token")
                      : plainError(404, "NOT_FOUND", "not found");
      auto out = toResponse(std::move(res), header.version(), false);
      co_await http::async_write(stream, out, kAwait);
      break;
    }

    auto req = read.parser->release();
    read.parser.reset();
    HttpRequest request = toRequest(req);
    request.body = std::move(req.body());
    const bool keepAlive = req.keep_alive();
    HttpResponse response = co_await core->serve(std::move(request));
    auto out = toResponse(std::move(response), req.version(), keepAlive);
    // Starts the deadline afresh, so time spent reading the body or handling the request does not
    // count against writing the answer.
    stream.expires_after(kBodyTimeout);
    auto [wec, wn] = co_await http::async_write(stream, out, kAwait);
    if (wec || !keepAlive) break;
  }
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

asio::awaitable<void> acceptLoop(std::shared_ptr<ServiceCore> core, tcp::acceptor& acceptor) {
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(kAwait);
    if (ec) {
      // A closed acceptor is how shutdown ends this loop; other errors are taken as passing.
      if (!acceptor.is_open()) co_return;
      // For example out of descriptors: pause briefly instead of spinning, and keep serving the others.
      asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(50));
      co_await pause.async_wait(kAwait);
      continue;
    }
    // Sends small answers without waiting to fill a packet. A failure to set this is ignored, as
    // the connection works without it.
    socket.set_option(tcp::no_delay(true), ec);
    spawnGuarded(acceptor.get_executor(), "HTTP connection", httpSession(core, std::move(socket)));
  }
}

// Said at every start, so that nobody runs it by mistake where others can reach it.
void warnOfDevIdentityProvider(const std::string& publicUrl, bool publicFacing) {
  std::cerr << "velmo-notes-service: WARNING: serving the DEVELOPMENT identity provider at " << publicUrl
            << "/oidc: it signs anyone in as any user they name.\n"
            << (publicFacing ? "velmo-notes-service: WARNING: this service is reachable from other machines "
                               "(--dev-identity-provider): anyone who reaches it can act as any account "
                               "(remove its devices, delete its items, replace its vault record). Use --issuer in "
                               "production.\n"
                             : "velmo-notes-service: it listens on this machine only; for production give "
                               "--public-url and --issuer.\n")
            << std::flush;
}

std::string urlHost(const asio::ip::address& address, const std::string& given) {
  if (!given.empty() && given != "0.0.0.0" && given != "::") return address.is_v6() ? "[" + given + "]" : given;
  return address.is_v6() ? "[::1]" : "127.0.0.1";
}

} // namespace

// Runs until a signal stops the loop. Errors during setup, such as a port already in use, leave as
// exceptions.
int runService(const ServiceOptions& options) {
  // Everything the service writes (database, signing key) is for its own user only.
  ::umask(077);
  std::filesystem::create_directories(options.dataDir);

  asio::io_context ioc(1);
  boost::system::error_code ec;
  // Only numeric addresses can be converted here, so "localhost" is mapped by hand and other names
  // are refused.
  const auto address = asio::ip::make_address(options.host == "localhost" ? "127.0.0.1" : options.host, ec);
  if (ec) throw std::runtime_error("--listen needs a numeric address: " + options.host);
  tcp::acceptor acceptor(ioc);
  const tcp::endpoint endpoint(address, options.port);
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  // Read back after binding because with port 0 only the system knows which port was chosen.
  const auto bound = acceptor.local_endpoint();

  const std::string listenUrl = "http://" + urlHost(address, options.host) + ":" + std::to_string(bound.port());
  const std::string publicUrl = options.publicUrl.empty() ? listenUrl : options.publicUrl;
  // Built after the bind because its URLs may contain the bound port; a port conflict also shows
  // up before the storage is opened.
  auto core = std::make_shared<ServiceCore>(options, publicUrl, ioc.get_executor());

  asio::signal_set signals(ioc, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code& error, int) {
    if (error) return;
    // Makes the pending accept fail, and the accept loop then finds the acceptor closed and
    // returns.
    acceptor.close();
    core->hub().closeAll();
    // A moment for close frames to leave, then stop whatever keep-alive connections remain.
    auto timer = std::make_shared<asio::steady_timer>(ioc, std::chrono::milliseconds(200));
    // The handler holds the timer itself. If it were destroyed with the outer handler, the wait
    // would be cancelled and, since the error is ignored, the loop would stop before the close
    // frames had left.
    timer->async_wait([&ioc, timer](const boost::system::error_code&) { ioc.stop(); });
  });

  spawnGuarded(ioc.get_executor(), "accept loop", acceptLoop(core, acceptor));
  if (servesDevIdentityProvider(options)) warnOfDevIdentityProvider(publicUrl, isPublicFacing(options));
  std::cout << "listening on " << listenUrl << std::endl;
  ioc.run();
  return 0;
}

} // namespace velmo::service
