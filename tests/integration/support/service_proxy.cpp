/*
 * Stands on loopback between devices and the service: each accepted client gets a pipe with its
 * own upstream socket, and answers travel back as raw bytes. Client bytes are cut into requests by
 * takeRequest; a plain request is recorded, then shown to the hook, whose answer, if it gives one,
 * replaces the service's. The admit setting is read again as connections and data arrive, so a
 * change also affects open pipes. The signal handlers hold raw pointers to pipes that pipes_ owns,
 * so a pipe is removed through close, which disconnects those handlers first.
 */
#include "integration/support/service_proxy.h"

#include <QTcpSocket>
#include <algorithm>
#include <memory>

namespace velmo::test {

ServiceProxy::ServiceProxy(quint16 upstreamPort, Hook onRequest)
    : upstreamPort_(upstreamPort), hook_(std::move(onRequest)) {
  // Port 0 lets the system pick a free port, which baseUrl reads back.
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, &ServiceProxy::onConnection);
}

ServiceProxy::~ServiceProxy() = default;

QUrl ServiceProxy::baseUrl() const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
}

QByteArray ServiceProxy::response(int status, const QByteArray& body, const QByteArray& contentType) {
  return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + contentType +
         "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

std::vector<ProxiedRequest> ServiceProxy::requestsTo(const QByteArray& method, const QByteArray& prefix) const {
  std::vector<ProxiedRequest> matching;
  std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(matching),
               [&](const ProxiedRequest& r) { return r.method == method && r.target.startsWith(prefix); });
  return matching;
}

int ServiceProxy::liveConnections() const {
  // A pipe counts from the moment its upgrade request is forwarded, not from the service's answer
  // to it.
  return static_cast<int>(std::count_if(pipes_.begin(), pipes_.end(), [](const std::unique_ptr<Pipe>& p) {
    return p->upgraded && p->client->state() == QAbstractSocket::ConnectedState;
  }));
}

void ServiceProxy::sendLiveText(const QByteArray& text) {
  QByteArray frame(1, char(0x81)); // final text frame, unmasked as a server sends it
  const auto length = static_cast<quint64>(text.size());
  // The length takes one of three forms, high byte first: 100 is the single byte 100, 300 is 126
  // followed by 1 and 44, and 70000 is 127 followed by eight bytes.
  if (length < 126) {
    frame += char(length);
  } else if (length < 65536) {
    frame += char(126);
    frame += char(length >> 8);
    frame += char(length & 0xff);
  } else {
    frame += char(127);
    for (int shift = 56; shift >= 0; shift -= 8)
      frame += char((length >> shift) & 0xff);
  }
  frame += text;
  for (const auto& pipe : pipes_)
    if (pipe->upgraded) pipe->client->write(frame);
}

void ServiceProxy::setAdmit(Admit admit) {
  admit_ = admit;
  if (admit == Admit::everything || admit == Admit::silence) return;
  // Collected first, because close erases from pipes_ and would invalidate a loop running over it.
  std::vector<Pipe*> refused;
  for (const auto& pipe : pipes_)
    if (admit == Admit::nothing || pipe->upgraded) refused.push_back(pipe.get());
  for (Pipe* pipe : refused)
    close(pipe);
}

void ServiceProxy::close(Pipe* pipe) {
  // Looked up before it is used, so a call for a pipe already removed returns without touching the
  // pointer.
  const auto it = std::find_if(pipes_.begin(), pipes_.end(), [pipe](const auto& p) { return p.get() == pipe; });
  if (it == pipes_.end()) return;
  pipe->close(this, false);
  pipes_.erase(it);
}

void ServiceProxy::onConnection() {
  while (QTcpSocket* client = server_.nextPendingConnection()) {
    if (admit_ == Admit::nothing) {
      client->abort();
      client->deleteLater();
      continue;
    }
    Pipe* pipe = pipes_.emplace_back(std::make_unique<Pipe>()).get();
    pipe->client = client;
    client->setParent(this);
    pipe->upstream = new QTcpSocket(this);
    QTcpSocket* upstream = pipe->upstream;
    connect(upstream, &QTcpSocket::connected, this, [pipe] { pipe->flushOutbox(); });
    connect(upstream, &QTcpSocket::readyRead, this, [this, pipe] {
      const QByteArray answer = pipe->upstream->readAll();
      // In silence the answer is still read and then dropped, so it does not turn up late once the
      // proxy admits traffic again.
      if (admit_ != Admit::silence) pipe->client->write(answer);
    });
    connect(client, &QTcpSocket::readyRead, this, [this, pipe] { onClientData(pipe); });
    const auto close = [this, pipe] { this->close(pipe); };
    connect(client, &QTcpSocket::disconnected, this, close);
    connect(upstream, &QTcpSocket::disconnected, this, close);
    connect(upstream, &QTcpSocket::errorOccurred, this, close);
    upstream->connectToHost(QHostAddress::LocalHost, upstreamPort_);
  }
}

void ServiceProxy::onClientData(Pipe* pipe) {
  pipe->pending += pipe->client->readAll();
  if (admit_ == Admit::silence) {
    pipe->pending.clear();
    return;
  }
  // One read may bring several requests or only part of one; the loop ends when no whole request
  // is left, and a partial one waits in pending.
  while (const std::optional<TakenRequest> taken = takeRequest(*pipe)) {
    const HttpRequestHead& head = taken->head;
    const QByteArray& raw = taken->raw;
    ProxiedRequest request{head.method, head.target, raw.mid(head.size)};
    if (taken->websocketUpgrade()) {
      if (admit_ != Admit::everything) {
        // This destroys the pipe, so the loop must not test its condition again.
        close(pipe);
        return;
      }
      // From here on takeRequest passes the client's bytes through unparsed. The upgrade request
      // itself is neither recorded nor shown to the hook.
      pipe->upgraded = true;
      pipe->forward(raw);
      continue;
    }
    requests_.push_back(request);
    const std::optional<QByteArray> answer = hook_ ? hook_(request) : std::nullopt;
    if (answer)
      pipe->client->write(*answer);
    else
      pipe->forward(raw);
  }
}

} // namespace velmo::test
