/*
 * Listens on a loopback port, cuts the incoming bytes into whole requests, records each and writes
 * back whatever the handler returns. Unfinished bytes wait per socket in pending_ until more
 * arrive. It runs on the Qt event loop, so a test must keep that spinning.
 */
#include "unit/api/fake_http_server.h"

#include "core/auth/http_request_head.h"

#include <QTcpSocket>

namespace velmo::test {

FakeHttpServer::FakeHttpServer(Handler handler) : handler_(std::move(handler)) {
  // Port 0 lets the system pick a free one, which url() then reads back.
  server_.listen(QHostAddress::LocalHost, 0);
  connect(&server_, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
}

QUrl FakeHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

QByteArray FakeHttpServer::response(int status, const QByteArray& body, const QByteArray& contentType,
                                    const QList<QPair<QByteArray, QByteArray>>& extraHeaders) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
  if (!body.isEmpty()) out += "Content-Type: " + contentType + "\r\n";
  // Sent even for an empty body, so the client can tell where the answer ends on a kept-alive
  // connection.
  out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  for (const auto& [name, value] : extraHeaders)
    out += name + ": " + value + "\r\n";
  return out + "\r\n" + body;
}

void FakeHttpServer::onConnection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    socket->setParent(this);
    ++connections_;
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      pending_.remove(socket);
      socket->deleteLater();
    });
  }
}

void FakeHttpServer::onReadable(QTcpSocket* socket) {
  QByteArray& buffer = pending_[socket];
  buffer += socket->readAll();
  for (;;) {
    const HttpRequestHead head = HttpRequestHead::parse(buffer);
    if (head.state == HttpRequestHead::State::incomplete) return;
    if (head.state == HttpRequestHead::State::malformed) {
      // abort() can emit disconnected at once, which drops this buffer from pending_, so `buffer`
      // must not be used afterwards.
      socket->abort();
      return;
    }
    const qsizetype length = head.contentLength().value_or(0);
    if (buffer.size() < head.size + length) return;
    FakeRequest request{head.method, head.target, head.headers, buffer.mid(head.size, length)};
    buffer.remove(0, head.size + length);
    requests_.push_back(request);
    if (const auto answer = handler_(request)) socket->write(*answer);
  }
}

} // namespace velmo::test
