/*
 * Relays HTTP traffic from a loopback port to the service and breaks it at random, driven by a
 * seeded generator. Each accepted client gets a Pipe with its own upstream socket. Client bytes
 * are cut into whole requests and faults are rolled per request; one meant for the answer is noted
 * on the pipe and carried out when upstream data arrives. Closing a pipe destroys it, so code that
 * closes one must return without touching it again.
 */
#include "reliability/fault_proxy.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace velmo::test {

struct FaultProxy::Pipe : ProxyPipe {
  AnswerFault answerFault = AnswerFault::none;
  int delayed = 0; // requests held back on a timer; later ones wait behind them
};

FaultProxy::FaultProxy(quint16 upstreamPort, quint32 seed) : upstreamPort_(upstreamPort), random_(seed) {
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, &FaultProxy::onConnection);
}

// Defined here because the pipes are held by unique_ptr and Pipe is a complete type only in this
// file.
FaultProxy::~FaultProxy() = default;

QUrl FaultProxy::baseUrl() const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
}

// A rate of 5 hits on draws 0 to 4 out of 0 to 99. A rate of zero, or faults switched off, returns
// before drawing and so leaves the random sequence as it was.
bool FaultProxy::roll(int percent) {
  if (!faulty_ || percent <= 0) return false;
  const bool hit = std::uniform_int_distribution<int>(0, 99)(random_) < percent;
  if (hit) ++injected_;
  return hit;
}

void FaultProxy::onConnection() {
  while (QTcpSocket* client = server_.nextPendingConnection()) {
    Pipe* pipe = pipes_.emplace_back(std::make_unique<Pipe>()).get();
    pipe->client = client;
    client->setParent(this);
    pipe->upstream = new QTcpSocket(this);
    connect(pipe->upstream, &QTcpSocket::connected, this, [pipe] {
      // While a request is held back, the flush is left to its timer.
      if (pipe->delayed == 0) pipe->flushOutbox();
    });
    connect(pipe->upstream, &QTcpSocket::readyRead, this, [this, pipe] { onUpstreamData(pipe); });
    connect(client, &QTcpSocket::readyRead, this, [this, pipe] { onClientData(pipe); });
    connect(client, &QTcpSocket::disconnected, this, [this, pipe] { close(pipe, false); });
    connect(pipe->upstream, &QTcpSocket::disconnected, this, [this, pipe] { close(pipe, false); });
    connect(pipe->upstream, &QTcpSocket::errorOccurred, this, [this, pipe] { close(pipe, true); });
    pipe->upstream->connectToHost(QHostAddress::LocalHost, upstreamPort_);
  }
}

// One failure can raise both errorOccurred and disconnected. The pointer is only compared until
// the pipe is found, so a second call for a destroyed pipe does nothing.
void FaultProxy::close(Pipe* pipe, bool abort) {
  const auto it = std::find_if(pipes_.begin(), pipes_.end(), [pipe](const auto& p) { return p.get() == pipe; });
  if (it == pipes_.end()) return;
  pipe->close(this, abort);
  pipes_.erase(it);
}

void FaultProxy::onClientData(Pipe* pipe) {
  pipe->pending += pipe->client->readAll();
  while (const std::optional<TakenRequest> taken = takeRequest(*pipe)) {
    const QByteArray& raw = taken->raw;
    if (taken->websocketUpgrade()) {
      pipe->upgraded = true;
      pipe->forward(raw);
      continue;
    }
    ++requests_;
    if (burstLeft_ > 0 || roll(rates_.startBurst)) {
      // A draw of 4 refuses this request and the next four, on whichever connection they come;
      // none of them reaches the service.
      burstLeft_ = burstLeft_ > 0 ? burstLeft_ - 1 : std::uniform_int_distribution<int>(2, 6)(random_);
      const QByteArray body = R"({"error":{"code":"UNAVAILABLE","message":"overloaded"}})";
      pipe->client->write("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
                          QByteArray::number(body.size()) + "\r\n\r\n" + body);
      continue;
    }
    if (roll(rates_.dropRequest)) {
      close(pipe, true);
      return;
    }
    // At most one answer fault is picked, and a later rate is rolled only when the earlier ones
    // missed.
    if (roll(rates_.loseAnswer))
      pipe->answerFault = AnswerFault::lose;
    else if (roll(rates_.resetAnswer))
      pipe->answerFault = AnswerFault::reset;
    else if (roll(rates_.truncateAnswer))
      pipe->answerFault = AnswerFault::truncate;
    if (roll(rates_.delay)) {
      ++pipe->delayed;
      const int ms = std::uniform_int_distribution<int>(10, 400)(random_);
      QTimer::singleShot(ms, pipe->upstream, [this, upstream = pipe->upstream, raw] {
        // The pipe may have been closed meanwhile (its sockets go a little later than the pipe itself).
        const auto it =
            std::find_if(pipes_.begin(), pipes_.end(), [upstream](const auto& p) { return p->upstream == upstream; });
        if (it == pipes_.end()) return;
        Pipe* pipe = it->get();
        --pipe->delayed;
        pipe->outbox += raw;
        if (pipe->delayed == 0 && pipe->upstream->state() == QAbstractSocket::ConnectedState) pipe->flushOutbox();
      });
    } else if (pipe->delayed > 0) {
      pipe->outbox += raw; // behind the held-back request
    } else {
      pipe->forward(raw);
    }
  }
}

void FaultProxy::onUpstreamData(Pipe* pipe) {
  QByteArray bytes = pipe->upstream->readAll();
  if (pipe->upgraded) {
    if (roll(rates_.resetLive)) {
      close(pipe, true);
      return;
    }
    pipe->client->write(bytes);
    return;
  }
  // The fault strikes at the first bytes to arrive: of a 300-byte read, reset and truncate pass on
  // 150.
  switch (pipe->answerFault) {
  case AnswerFault::none:
    pipe->client->write(bytes);
    return;
  case AnswerFault::lose: // the service has acted on the request; its answer never arrives
    close(pipe, true);
    return;
  case AnswerFault::reset:
    pipe->client->write(bytes.left(bytes.size() / 2));
    // Aborting discards what the socket still buffers, so the half is written out first.
    pipe->client->flush();
    close(pipe, true);
    return;
  case AnswerFault::truncate:
    pipe->client->write(bytes.left(bytes.size() / 2));
    close(pipe, false);
    return;
  }
}

} // namespace velmo::test
