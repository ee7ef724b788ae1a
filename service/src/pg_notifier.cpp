/*
 * Relays live events between processes through PostgreSQL's LISTEN and NOTIFY. A local event goes
 * to the hub first, then as JSON through send, the outbox and flush to the server. One coroutine,
 * listen, waits on the socket, collects the answers to those sends and delivers what the other
 * processes sent. Both directions share one connection, and a failure on either ends in
 * disconnect; the coroutine then finds socket_ empty and reconnects. No lock guards this state, so
 * the coroutine and callers of publish or closeDevice must not run at the same time.
 */
#include "pg_notifier.h"

#include "codec.h"
#include "json_text.h"
#include "spawn_guarded.h"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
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
constexpr auto kAwait = asio::as_tuple(asio::use_awaitable);
constexpr auto kFirstRetry = std::chrono::seconds(1);
constexpr auto kLongestRetry = std::chrono::seconds(30);

} // namespace

PgNotifier::PgNotifier(asio::any_io_executor executor, std::string conninfo, LiveHub& hub)
    : executor_(std::move(executor)), conninfo_(std::move(conninfo)), hub_(hub), instanceId_(codec::newUuid()) {}

PgNotifier::~PgNotifier() {
  disconnect();
}

// The first connect runs in the caller, so its failure reaches the caller as an exception. The
// coroutine holds a shared_ptr to this object: it must already be owned by one, and lives as long
// as the loop.
void PgNotifier::start() {
  connect();
  spawnGuarded(executor_, "database event listener", listen(shared_from_this()));
}

void PgNotifier::connect() {
  conn_.emplace(conninfo_);
  // LISTEN belongs to the session, so each new connection has to issue it again.
  conn_->exec("LISTEN velmo_live");
  // A duplicate of libpq's socket, so that closing the waiter never closes what libpq still owns.
  const int fd = ::dup(PQsocket(conn_->raw()));
  if (fd < 0) {
    conn_.reset();
    throw PgError("cannot watch the PostgreSQL connection");
  }
  socket_.emplace(executor_, fd);
  sendFailureReported_ = false;
}

// Queued events are dropped, not kept for the next connection, and inFlight_ is reset because the
// statement it tracked went with the old one.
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
        self->connect();
        retry = kFirstRetry;
        std::cerr << "velmo-notes-service: listening for other instances' events again\n";
      } catch (const std::exception&) {
        // The waits run 1, 2, 4, 8, 16 and then 30 seconds, as doubling 16 would pass the limit.
        retry = std::min(retry * 2, kLongestRetry);
        continue;
      }
    }
    auto [ec] = co_await self->socket_->async_wait(asio::posix::stream_descriptor::wait_read, kAwait);
    if (!self->socket_) continue; // dropped meanwhile by a failed send of events
    // PQconsumeInput must come first: PQisBusy and PQnotifies look at what libpq has already read
    // and do not read the socket themselves.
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
  // Tested each time round, since collectAnswers may have flushed the next batch and dropped the
  // connection on failure.
  while (conn_) {
    PGnotify* n = PQnotifies(conn_->raw());
    if (!n) break;
    std::string payload = n->extra;
    PQfreemem(n);
    deliver(payload);
  }
}

void PgNotifier::deliver(const std::string& payload) {
  const auto parsed = parseJson(payload);
  const auto* j = parsed ? parsed->if_object() : nullptr;
  // PostgreSQL also notifies the sending session; without this test local devices would get their
  // events twice.
  if (!j || stringMember(*j, "from").value_or("") == instanceId_) return;
  if (const auto close = stringMember(*j, "close")) {
    hub_.closeDevice(std::string(*close));
    return;
  }
  const auto* account = j->if_contains("account");
  const auto message = stringMember(*j, "message");
  if (!account || !account->is_int64() || !message) return;
  hub_.broadcast(account->get_int64(), std::string(stringMember(*j, "except").value_or("")), std::string(*message));
}

void PgNotifier::send(std::string payload) {
  if (!conn_) {
    if (!sendFailureReported_)
      std::cerr << "velmo-notes-service: no PostgreSQL event connection; other instances miss live events\n";
    sendFailureReported_ = true;
    return;
  }
  outbox_.push_back(std::move(payload));
  // libpq takes no new statement until the last one's results are read. If A is in flight when B
  // and C arrive, they wait and leave together.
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

void PgNotifier::collectAnswers() {
  // PQgetResult would block while the answer is incomplete, so PQisBusy is asked first. A null
  // result ends the statement; until then inFlight_ stays set and the next wake-up continues here.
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
  hub_.broadcast(event.account, event.exceptDevice, event.message);
  send(toJson(
      {{"account", event.account}, {"except", event.exceptDevice}, {"from", instanceId_}, {"message", event.message}}));
}

void PgNotifier::closeDevice(const std::string& deviceId) {
  hub_.closeDevice(deviceId);
  send(toJson({{"close", deviceId}, {"from", instanceId_}}));
}

} // namespace velmo::service
