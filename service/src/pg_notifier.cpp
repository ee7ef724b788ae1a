/*
 * Passes live events between this process's hub and the PostgreSQL channel velmo_live. Outgoing
 * events go from publish or closeDevice to the local hub at once, then through send, outbox_ and
 * flush onto the connection. The listen coroutine waits on the socket, collects the answers to
 * sent batches and hands incoming notifications to deliver. Connection, socket, outbox and flags
 * are shared by both directions, so after start they are touched only on the strand. A lost
 * connection empties that state, and listen rebuilds it.
 */
#include "pg_notifier.h"

#include "codec.h"
#include "json_text.h"
#include "spawn_guarded.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>
#include <chrono>
#include <iostream>
#include <libpq-fe.h>
#include <unistd.h>

namespace velmo::service {
namespace {

namespace asio = boost::asio;
// Errors come back as values instead of exceptions, so a cancelled or failed wait is handled
// inside the loop of listen.
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr auto kFirstRetry = std::chrono::seconds(1);
constexpr auto kLongestRetry = std::chrono::seconds(30);

} // namespace

PgNotifier::PgNotifier(asio::any_io_executor executor, std::string conninfo, PgTimeouts timeouts, LiveHub& hub)
    : executor_(asio::make_strand(std::move(executor))), conninfo_(std::move(conninfo)), timeouts_(timeouts), hub_(hub),
      instanceId_(codec::newUuid()) {}

// The connecting thread is joined first, so no connection attempt is still running when the
// members go.
PgNotifier::~PgNotifier() {
  connector_.join();
  disconnect();
}

// An exception from this first attempt reaches the caller; only later losses are retried by
// listen. The object must already be owned by a shared_ptr.
void PgNotifier::start() {
  attach(openListening(conninfo_, timeouts_));
  spawnGuarded(executor_, "database event listener", listen(shared_from_this()));
}

// LISTEN belongs to a session, so each new connection has to issue it again. The channel name must
// match the one flush notifies.
std::unique_ptr<PgConnection> PgNotifier::openListening(const std::string& conninfo, PgTimeouts timeouts) {
  auto conn = std::make_unique<PgConnection>(conninfo, timeouts);
  conn->exec("LISTEN velmo_live");
  return conn;
}

asio::awaitable<std::unique_ptr<PgConnection>> PgNotifier::openOffThread(std::string conninfo, PgTimeouts timeouts) {
  co_return openListening(conninfo, timeouts);
}

void PgNotifier::attach(std::unique_ptr<PgConnection> conn) {
  // A duplicate of libpq's socket, so that closing the waiter never closes what libpq still owns.
  const int fd = ::dup(PQsocket(conn->raw()));
  // Checked before any member changes, so a failure leaves the object without a half-attached
  // connection.
  if (fd < 0) throw PgError("cannot watch the PostgreSQL connection");
  conn_ = std::move(conn);
  socket_.emplace(executor_, fd);
  sendFailureReported_ = false;
}

// Queued events are dropped, not kept for the next connection. Clearing inFlight_ matters: left
// set, it would stop send from ever flushing on the new connection.
void PgNotifier::disconnect() {
  socket_.reset(); // cancels the pending wait
  conn_.reset();
  inFlight_ = false;
  outbox_.clear();
}

asio::awaitable<void> PgNotifier::listen(std::shared_ptr<PgNotifier> self) {
  auto retry = kFirstRetry;
  for (;;) {
    if (!self->socket_) {
      asio::steady_timer pause(self->executor_, retry);
      co_await pause.async_wait(kAwait);
      try {
        // Only this coroutine is suspended while the other thread connects; the strand stays free,
        // and send drops events in the meantime.
        auto conn = co_await asio::co_spawn(self->connector_, openOffThread(self->conninfo_, self->timeouts_),
                                            asio::use_awaitable);
        self->attach(std::move(conn));
        retry = kFirstRetry;
        std::cerr << "velmo-notes-service: listening for other instances' events again\n";
      } catch (const std::exception&) {
        // The pauses run 1, 2, 4, 8, 16 and then 30 seconds, until a success sets them back to 1.
        retry = std::min(retry * 2, kLongestRetry);
        continue;
      }
    }
    // The wait only reports that the socket is readable; PQconsumeInput does the reading, and must
    // run before PQisBusy or PQnotifies can see anything new.
    auto [ec] = co_await self->socket_->async_wait(asio::posix::stream_descriptor::wait_read, kAwait);
    if (!self->socket_) continue; // dropped meanwhile by a failed send of events
    if (ec || PQconsumeInput(self->conn_->raw()) == 0 || PQstatus(self->conn_->raw()) != CONNECTION_OK) {
      std::cerr << "velmo-notes-service: lost the PostgreSQL event connection: "
                << (ec ? ec.message() : self->conn_->lastError()) << '\n';
      self->disconnect();
      continue;
    }
    self->collectAnswers();
    self->drain();
  }
}

void PgNotifier::drain() {
  while (conn_) {
    PGnotify* n = PQnotifies(conn_->raw());
    if (!n) break;
    std::string payload = n->extra;
    PQfreemem(n);
    deliver(payload);
  }
}

// PostgreSQL also notifies the sending session, so messages with this process's own id are
// skipped; its hub already had them. Malformed payloads are ignored, and a missing or non-integer
// rev becomes 0.
void PgNotifier::deliver(const std::string& payload) {
  const auto parsed = parseJson(payload);
  const auto* j = parsed ? parsed->if_object() : nullptr;
  if (!j || stringMember(*j, "from").value_or("") == instanceId_) return;
  if (const auto close = stringMember(*j, "close")) {
    hub_.closeDevice(std::string(*close));
    return;
  }
  const auto* account = j->if_contains("account");
  const auto message = stringMember(*j, "message");
  if (!account || !account->is_int64() || !message) return;
  const auto* rev = j->if_contains("rev");
  hub_.broadcast(account->get_int64(), std::string(stringMember(*j, "except").value_or("")), std::string(*message),
                 rev && rev->is_int64() ? rev->get_int64() : 0);
}

// Runs on the strand. The loss is reported once, until attach resets the flag, so a long outage
// does not fill the log.
void PgNotifier::send(std::string payload) {
  if (!conn_) {
    if (!sendFailureReported_)
      std::cerr << "velmo-notes-service: no PostgreSQL event connection; other instances miss live events\n";
    sendFailureReported_ = true;
    return;
  }
  outbox_.push_back(std::move(payload));
  if (!inFlight_) flush();
}

void PgNotifier::flush() {
  // Everything queued goes in one statement, in order; the answer is collected by the listening loop, so the
  // request that caused the events never waits for the database.
  const Values batch(outbox_.begin(), outbox_.end());
  outbox_.clear();
  const PgParams params = PgParams().add(pgTextArray(batch));
  const auto values = params.pointers();
  const auto lengths = params.lengths();
  if (PQsendQueryParams(conn_->raw(), "SELECT pg_notify('velmo_live', p) FROM unnest($1::text[]) AS p", 1, nullptr,
                        values.data(), lengths.data(), params.formats().data(), 0) != 1) {
    std::cerr << "velmo-notes-service: cannot send live events to other instances: " << conn_->lastError() << '\n';
    disconnect();
    return;
  }
  inFlight_ = true;
}

// PQisBusy is asked first so that PQgetResult cannot block the strand. A null result marks the end
// of the statement, and only then does libpq accept another, so events queued meanwhile leave
// together in the next flush. A failed batch is logged and not sent again.
void PgNotifier::collectAnswers() {
  while (conn_ && inFlight_ && PQisBusy(conn_->raw()) == 0) {
    PGresult* result = PQgetResult(conn_->raw());
    if (!result) {
      inFlight_ = false;
      break;
    }
    if (PQresultStatus(result) != PGRES_TUPLES_OK)
      std::cerr << "velmo-notes-service: cannot send live events to other instances: " << PQresultErrorMessage(result);
    PQclear(result);
  }
  if (conn_ && !inFlight_ && !outbox_.empty()) flush();
}

void PgNotifier::publish(const LiveEvent& event) {
  hub_.broadcast(event.account, event.exceptDevice, event.message, event.rev);
  std::string payload = toJson({{"account", event.account},
                                {"except", event.exceptDevice},
                                {"from", instanceId_},
                                {"message", event.message},
                                {"rev", event.rev}});
  // Callers may be on another thread, so the queue is touched only after this hop to the strand;
  // the captured pointer keeps the object alive until then.
  asio::post(executor_,
             [self = shared_from_this(), payload = std::move(payload)]() mutable { self->send(std::move(payload)); });
}

void PgNotifier::closeDevice(const std::string& deviceId) {
  hub_.closeDevice(deviceId);
  asio::post(executor_,
             [self = shared_from_this(), payload = toJson({{"close", deviceId}, {"from", instanceId_}})]() mutable {
               self->send(std::move(payload));
             });
}

} // namespace velmo::service
