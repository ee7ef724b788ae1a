/*
 * Binds the listening socket, serves each connection in a coroutine of its own, and shuts down in
 * order on a signal. acceptLoop takes a connection slot for each new socket and starts
 * httpSession, which reads a header, asks the core's gate, sets memory aside for the body, reads
 * it and has the core answer; a WebSocket upgrade moves the socket and slot on to a WsChannel. The
 * coroutines share one Server, whose counters are atomic because sessions may run on different I/O
 * threads. On SIGINT or SIGTERM new work is turned away first, then drainThenStop waits for
 * running requests, and the storage threads end last.
 */
#include "service_runner.h"

#include "api_error.h"
#include "api_service.h"
#include "codec.h"
#include "http_response_writer.h"
#include "io_context_pool.h"
#include "request_reader.h"
#include "service_core.h"
#include "service_options.h"
#include "spawn_guarded.h"
#include "ws_channel.h"

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <iostream>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace velmo::service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Makes an awaited operation return its error code as the first tuple element instead of throwing,
// so each call site has to check it.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr auto kIdleTimeout = std::chrono::seconds(60);
// Also the deadline for writing an answer, so that a client that stops reading cannot hold a
// session open for good.
constexpr auto kBodyTimeout = std::chrono::seconds(300);
constexpr std::size_t kHeaderLimit = 16 * 1024;
// Refused connections being answered at once; past this a refused connection is closed without a word.
constexpr int kMaxRefusalsInFlight = 256;
// After SIGTERM: the close frames of the live channels get this long to leave.
constexpr auto kCloseFramesTime = std::chrono::milliseconds(200);

// Leaves the body empty: this runs on the header alone, and httpSession fills the body in once the
// gate has let the request through.
HttpRequest toRequest(const http::request_header<>& req) {
  HttpRequest r;
  r.method = std::string(req.method_string());
  const std::string target(req.target());
  // Split before decoding, so that an escaped question mark stays part of the path: "/a%3Fb?x=1"
  // has the path "/a?b" and the query "x=1". The query is passed on undecoded.
  const auto q = target.find('?');
  r.path = codec::percentDecode(target.substr(0, q), false);
  if (q != std::string::npos) r.query = target.substr(q + 1);
  r.authorization = std::string(req[http::field::authorization]);
  r.contentType = std::string(req[http::field::content_type]);
  return r;
}

RequestLimits requestLimits() {
  RequestLimits limits;
  limits.headerBytes = kHeaderLimit;
  limits.largestBody = kMaxBlobBytes;
  // Chosen from the header before the body is read: a PUT below the blob path may be as large as a
  // blob, anything else only as large as a JSON body. The raw target is compared, so an escaped
  // spelling of the blob path gets the JSON limit.
  limits.bodyLimit = [](const http::request_header<>& header) {
    const bool blobUpload =
        header.method() == http::verb::put && std::string(header.target()).rfind("/api/v1/blobs/", 0) == 0;
    return blobUpload ? kMaxBlobBytes : kMaxJsonBodyBytes;
  };
  limits.headerTimeout = kIdleTimeout;
  limits.bodyTimeout = kBodyTimeout;
  return limits;
}

// Counts a request from its whole header until its answer is written, so that shutdown waits for it.
class InFlight {
public:
  explicit InFlight(std::atomic<int>& count) : count_(count) { ++count_; }
  ~InFlight() { --count_; }
  // A copy would lower the count a second time without having raised it, and shutdown would stop
  // waiting too early.
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

private:
  std::atomic<int>& count_;
};

// The process-wide state of the connections: the core and how many requests are being served.
struct Server {
  std::shared_ptr<ServiceCore> core;
  std::atomic<int> requestsInFlight{0};
  // Raised by acceptLoop before it starts refuseConnection, which lowers it after the answer.
  std::atomic<int> refusalsInFlight{0};
};

// The stream and slot belong to httpSession and are moved from only on success; after a refusal
// they stay there and are released when the session returns.
asio::awaitable<void> openLiveChannel(std::shared_ptr<Server> server, beast::tcp_stream& stream,
                                      Admission::ConnectionSlot& slot, RequestRead& read) {
  const auto& header = read.parser->get();
  const std::string target(header.target());
  if (target.substr(0, target.find('?')) != "/api/v1/ws") {
    co_await writeRefusal(stream, errorResponse(404, "NOT_FOUND", "not found"), header.version());
    co_return;
  }
  // Collected here and written after the try block, because co_await is not allowed inside a catch
  // handler.
  std::optional<HttpResponse> refusal;
  std::optional<DeviceAuth> auth;
  try {
    auth = co_await server->core->authenticate(std::string(header[http::field::authorization]));
    if (!auth) refusal = errorResponse(401, "UNAUTHORIZED", "missing, unknown or revoked token");
  } catch (const ApiError& e) {
    refusal = errorResponse(e.status(), e.code(), e.what(), e.retryAfterSeconds());
  } catch (const StorageUnavailable&) {
    refusal = errorResponse(503, "UNAVAILABLE", "the storage cannot answer now", 2);
  }
  if (refusal) {
    co_await writeRefusal(stream, std::move(*refusal), header.version());
    co_return;
  }
  // Takes the message out of the parser, so `header` must not be used past this line. The request
  // goes on the heap because the channel outlives this coroutine and its `read`.
  auto req = std::make_unique<http::request<http::string_body>>(read.parser->release());
  // Fetched before the stream is moved into the channel, since the moved-from stream can no longer
  // be asked.
  const auto executor = stream.get_executor();
  auto channel = std::make_shared<WsChannel>(std::move(stream), server->core->hub(), std::move(slot));
  // The channel runs detached: httpSession returns right after this, so an open channel does not
  // count as a request in flight. `auth` is set here, as a missing one has become a 401 above.
  spawnGuarded(executor, "live channel",
               WsChannel::run(channel, std::move(req), *auth, server->core->options().channelsPerAccount));
}

// Each round of the loop is one request on a kept-alive connection. The slot lives in this
// coroutine's frame, so the connection stays counted until the session ends or a live channel
// takes the slot over.
asio::awaitable<void> httpSession(std::shared_ptr<Server> server, tcp::socket socket, Admission::ConnectionSlot slot) {
  ServiceCore& core = *server->core;
  beast::tcp_stream stream(std::move(socket));
  // Kept outside the loop because a read may bring in the first bytes of the next request, which
  // would otherwise be lost.
  beast::flat_buffer buffer;
  const RequestLimits limits = requestLimits();
  for (;;) {
    RequestRead read = co_await readRequestHeader(stream, buffer, limits);
    if (read.status == RequestReadStatus::closed) break;
    // Created only once a header has arrived, so idle kept-alive connections do not hold up
    // shutdown.
    const InFlight counted(server->requestsInFlight);
    if (read.status == RequestReadStatus::tooLarge) {
      // The rest of the body is still on the wire, so the connection cannot be reused after this answer.
      co_await writeRefusal(stream, errorResponse(413, "TOO_LARGE", "request body too large"), read.version,
                            2 * kMaxBlobBytes);
      co_return;
    }
    if (read.status == RequestReadStatus::malformed) {
      // Not HTTP we can read: say so once, then drop the connection.
      co_await writeRefusal(stream, errorResponse(400, "BAD_REQUEST", "malformed HTTP request"), read.version);
      co_return;
    }
    // Closing the acceptor does not end connections already open; their next request is turned
    // away here.
    if (core.stopping()) {
      co_await writeRefusal(stream, errorResponse(503, "UNAVAILABLE", "the service is shutting down", 2), read.version);
      co_return;
    }
    if (read.status == RequestReadStatus::upgrade) {
      co_await openLiveChannel(server, stream, slot, read);
      co_return;
    }

    HttpRequest request = toRequest(read.parser->get());
    const RequestGate gate = co_await core.admit(request);
    if (gate.refusal) {
      // An unread body would be taken for the start of the next request, so the connection ends
      // here. Without a body it stays usable and the loop goes on.
      if (hasBody(read)) {
        co_await writeRefusal(stream, *gate.refusal, read.version);
        co_return;
      }
      auto out = toBeastResponse(HttpResponse(*gate.refusal), read.version, read.parser->get().keep_alive());
      stream.expires_after(kBodyTimeout);
      auto [wec, wn] = co_await http::async_write(stream, out, kAwait);
      if (wec || !out.keep_alive()) break;
      continue;
    }
    const auto& parser = *read.parser;
    // A chunked body may grow to its path's limit, so that much is set aside for it.
    const std::size_t reserved = !hasBody(read)            ? 0
                                 : parser.content_length() ? std::size_t(*parser.content_length())
                                                           : limits.bodyLimit(parser.get());
    Admission::BodyBytes bodyBytes;
    if (reserved > 0) bodyBytes = core.admission().reserveBody(reserved);
    if (reserved > 0 && !bodyBytes.held()) {
      co_await writeRefusal(stream, errorResponse(503, "BUSY", "too many request bodies at once", 1), read.version);
      co_return;
    }
    co_await readRequestBody(stream, buffer, limits, read);
    // A chunked body shows its size only while it is being read, so the limit can still be passed
    // at this point.
    if (read.status == RequestReadStatus::tooLarge) {
      co_await writeRefusal(stream, errorResponse(413, "TOO_LARGE", "request body too large"), read.version,
                            2 * kMaxBlobBytes);
      co_return;
    }
    if (read.status != RequestReadStatus::complete) break;

    auto req = read.parser->release();
    read.parser.reset();
    request.body = std::move(req.body());
    // Decided before the answer is built, so that during shutdown the answer itself tells the
    // client that the connection closes.
    const bool keepAlive = req.keep_alive() && !core.stopping();
    HttpResponse response = co_await core.serve(std::move(request), gate);
    // Gives the reservation back before the answer is written: the body has been moved into
    // serve(), and a slow reader should not keep other uploads waiting for room.
    bodyBytes = {};
    auto out = toBeastResponse(std::move(response), req.version(), keepAlive);
    // Sets a fresh deadline for the write, so that time spent reading and serving does not count
    // against it.
    stream.expires_after(kBodyTimeout);
    auto [wec, wn] = co_await http::async_write(stream, out, kAwait);
    if (wec || !keepAlive) break;
  }
  beast::error_code ignored;
  // Closes the sending side only, after the last answer. An error is ignored because the peer may
  // be gone already.
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// A connection past a cap gets its answer (503 when the process is full, 429 when its address holds its most)
// without anything of it being read first.
asio::awaitable<void> refuseConnection(std::shared_ptr<Server> server, tcp::socket socket, int status) {
  beast::tcp_stream stream(std::move(socket));
  HttpResponse refusal = status == 429
                             ? errorResponse(429, "TOO_MANY_CONNECTIONS", "too many connections from this address", 5)
                             : errorResponse(503, "BUSY", "too many connections", 1);
  // 11 stands for HTTP/1.1; no request was read that could have named a version.
  co_await writeRefusal(stream, std::move(refusal), 11, 64 * 1024);
  --server->refusalsInFlight;
}

asio::awaitable<void> acceptLoop(std::shared_ptr<Server> server, tcp::acceptor& acceptor, IoContextPool& contexts) {
  for (;;) {
    // The new socket is tied to the next context of the pool, so its session runs there while this
    // loop stays on the acceptor's own context.
    auto [ec, socket] = co_await acceptor.async_accept(contexts.next(), kAwait);
    if (ec) {
      // A closed acceptor means shutdown and ends the loop; other errors are treated as passing.
      if (!acceptor.is_open()) co_return;
      // For example out of descriptors: pause briefly instead of spinning, and keep serving the others.
      asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(50));
      co_await pause.async_wait(kAwait);
      continue;
    }
    socket.set_option(tcp::no_delay(true), ec);
    // Overwrites `ec`, so a failed no_delay does not matter. This call itself fails when the peer
    // has already left, and the socket is then dropped.
    const auto peer = socket.remote_endpoint(ec);
    if (ec) continue;
    Admission::ConnectionSlot slot = server->core->admission().admitConnection(peer.address());
    const auto executor = socket.get_executor();
    if (!slot.held()) {
      // Only this loop raises the counter, so testing first and adding afterwards cannot overshoot
      // the cap.
      if (server->refusalsInFlight.load() >= kMaxRefusalsInFlight) continue; // closed with the socket
      ++server->refusalsInFlight;
      spawnGuarded(executor, "refused connection", refuseConnection(server, std::move(socket), slot.refusalStatus()));
      continue;
    }
    spawnGuarded(executor, "HTTP connection", httpSession(server, std::move(socket), std::move(slot)));
  }
}

// Waits until the requests in flight are answered (at most the grace period), then stops the I/O threads.
asio::awaitable<void> drainThenStop(std::shared_ptr<Server> server, IoContextPool& contexts,
                                    std::chrono::seconds grace) {
  const auto start = std::chrono::steady_clock::now();
  asio::steady_timer tick(co_await asio::this_coro::executor);
  for (;;) {
    const auto waited = std::chrono::steady_clock::now() - start;
    // With a grace of 10 seconds an idle service stops after about 200 ms, and one with a request
    // that needs 3 more seconds stops after about 3. A grace of 0 stops at once, without the time
    // for close frames.
    if (waited >= grace || (waited >= kCloseFramesTime && server->requestsInFlight.load() == 0)) break;
    // Nothing signals that the counter has reached zero, so it is polled every 20 ms.
    tick.expires_after(std::chrono::milliseconds(20));
    co_await tick.async_wait(kAwait);
  }
  if (server->requestsInFlight.load() > 0)
    std::cerr << "velmo-notes-service: stopping with " << server->requestsInFlight.load()
              << " requests still unanswered\n";
  // Makes contexts.run() in runService return; coroutines still waiting are not resumed.
  contexts.stop();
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

// Every open connection is a descriptor: take as many as the system allows this process.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // A process may raise its soft limit up to the hard one without privileges. A failure is ignored
  // and the old limit stays.
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace

// Blocks until shutdown is complete. A bad address or a failed bind leaves as an exception, not as
// an exit code.
int runService(const ServiceOptions& options) {
  // Everything the service writes (database, signing key) is for its own user only.
  ::umask(077);
  // Comes after umask, so that a newly created folder is private too. An existing folder is no
  // error and keeps its permissions.
  std::filesystem::create_directories(options.dataDir);
  raiseDescriptorLimit();

  // Declared ahead of the acceptor, the server and the signal set, so that it is destroyed after
  // them.
  IoContextPool contexts(options.effectiveIoThreads());
  asio::io_context& ioc = contexts.first();
  boost::system::error_code ec;
  // make_address reads numeric addresses only, so "localhost" is translated by hand; other names
  // end in the exception below.
  const auto address = asio::ip::make_address(options.host == "localhost" ? "127.0.0.1" : options.host, ec);
  if (ec) throw std::runtime_error("--listen needs a numeric address: " + options.host);
  tcp::acceptor acceptor(ioc);
  const tcp::endpoint endpoint(address, options.port);
  acceptor.open(endpoint.protocol());
  // Has to be set before bind; it lets a restarted service take its port again while old
  // connections linger in the system.
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  // With port 0 the real port is known only after binding. The core gets the public URL at
  // construction, which is why it is created further down.
  const auto bound = acceptor.local_endpoint();

  const std::string listenUrl = "http://" + urlHost(address, options.host) + ":" + std::to_string(bound.port());
  const std::string publicUrl = options.publicUrl.empty() ? listenUrl : options.publicUrl;
  auto server = std::make_shared<Server>();
  server->core = std::make_shared<ServiceCore>(options, publicUrl, ioc);

  asio::signal_set signals(ioc, SIGINT, SIGTERM);
  // Captures locals by reference, which holds because contexts.run() below keeps this function
  // alive. The wait is started once, so a second signal does not restart or shorten the drain.
  signals.async_wait([&](const boost::system::error_code& error, int) {
    if (error) return;
    // Set before anything is closed, so that requests arriving on open connections already get the
    // 503.
    server->core->beginStopping();
    // Posted because an acceptor must not be used from two threads at once. Closing it fails the
    // pending accept, and acceptLoop then sees it closed and ends.
    asio::post(acceptor.get_executor(), [&acceptor] {
      beast::error_code ignored;
      acceptor.close(ignored);
    });
    server->core->hub().closeAll();
    spawnGuarded(ioc.get_executor(), "shutdown",
                 drainThenStop(server, contexts, std::chrono::seconds(options.shutdownGraceSeconds)));
  });

  spawnGuarded(acceptor.get_executor(), "accept loop", acceptLoop(server, acceptor, contexts));
  if (servesDevIdentityProvider(options)) warnOfDevIdentityProvider(publicUrl, isPublicFacing(options));
  // The socket is listening by now, so a client that connects on seeing this line is at least
  // queued by the system.
  std::cout << "listening on " << listenUrl << std::endl;
  contexts.run();
  // Must follow run(): until the I/O threads have stopped, requests may still be waiting for a
  // storage thread.
  server->core->stopStorage();
  return 0;
}

} // namespace velmo::service
