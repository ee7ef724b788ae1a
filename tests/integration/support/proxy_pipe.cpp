/*
 * Carries one client's bytes through a test proxy, queueing them until the service side is
 * connected, and cuts whole HTTP requests out of the stream.
 */
#include "integration/support/proxy_pipe.h"

#include <QTcpSocket>

namespace velmo::test {

void ProxyPipe::forward(const QByteArray& bytes) {
  // While older bytes still wait, new ones queue behind them even on a connected socket, which
  // keeps the order.
  if (upstream->state() == QAbstractSocket::ConnectedState && outbox.isEmpty())
    upstream->write(bytes);
  else
    outbox += bytes;
}

void ProxyPipe::flushOutbox() {
  upstream->write(outbox);
  outbox.clear();
}

void ProxyPipe::close(QObject* owner, bool abort) {
  // Cut off first, since abort() can emit disconnected at once and re-enter the owner's handlers.
  client->disconnect(owner);
  upstream->disconnect(owner);
  if (abort) {
    client->abort();
    upstream->abort();
  } else {
    client->disconnectFromHost();
    upstream->disconnectFromHost();
  }
  // Deleted later because this may run inside a signal of these very sockets.
  client->deleteLater();
  upstream->deleteLater();
}

bool TakenRequest::websocketUpgrade() const {
  return head.headers.value("upgrade").toLower() == "websocket";
}

std::optional<TakenRequest> takeRequest(ProxyPipe& pipe) {
  if (pipe.pending.isEmpty()) return std::nullopt;
  if (pipe.upgraded) {
    pipe.forward(pipe.pending);
    pipe.pending.clear();
    return std::nullopt;
  }
  HttpRequestHead head = HttpRequestHead::parse(pipe.pending);
  if (head.state == HttpRequestHead::State::incomplete) return std::nullopt;
  if (head.state == HttpRequestHead::State::malformed) {
    pipe.forward(pipe.pending);
    pipe.pending.clear();
    return std::nullopt;
  }
  // An 80-byte head with a content length of 20 needs 100 bytes; of 130 pending, 30 stay for the
  // next request.
  const qsizetype total = head.size + head.contentLength().value_or(0);
  if (pipe.pending.size() < total) return std::nullopt;
  TakenRequest taken{std::move(head), pipe.pending.left(total)};
  pipe.pending.remove(0, total);
  return taken;
}

} // namespace velmo::test
