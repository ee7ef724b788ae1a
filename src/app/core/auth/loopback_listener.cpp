/*
 * Runs a small HTTP server on the loopback address until a browser redirect with the expected
 * state arrives. listen() has to succeed before port() is useful. Each accepted socket has its own
 * buffer, which is parsed again whenever data arrives, until the head is complete or malformed and
 * one response closes the connection. The accepted callback is kept in answer_, which also turns
 * later callbacks away.
 */
#include "core/auth/loopback_listener.h"

#include "core/auth/form_query.h"
#include "core/auth/http_request_head.h"
#include "core/auth/sign_in_page.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace velmo {

LoopbackListener::LoopbackListener(QString expectedState, QObject* parent)
    : QObject(parent), expectedState_(std::move(expectedState)), server_(new QTcpServer(this)) {
  connect(server_, &QTcpServer::newConnection, this, &LoopbackListener::accept);
}

LoopbackListener::~LoopbackListener() = default;

void LoopbackListener::listen() {
  if (!server_->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
    throw std::runtime_error("cannot open the sign-in listener: " + server_->errorString().toStdString());
  }
}

quint16 LoopbackListener::port() const {
  return server_->serverPort();
}

bool LoopbackListener::isListening() const {
  return server_->isListening();
}

void LoopbackListener::closeAfter(std::chrono::milliseconds delay) {
  // Both steps wait for the timer, and with `this` as its context the callback is dropped if the
  // listener is destroyed earlier.
  QTimer::singleShot(delay, this, [this] {
    close();
    deleteLater();
  });
}

void LoopbackListener::close() {
  server_->close();
  for (QTcpSocket* socket : findChildren<QTcpSocket*>())
    socket->abort();
}

void LoopbackListener::accept() {
  // One signal can stand for several waiting connections, so the queue is emptied here.
  while (QTcpSocket* socket = server_->nextPendingConnection()) {
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The lambda shares ownership of this state, so it lives as long as the socket's readyRead
    // connection.
    auto connection = std::make_shared<Connection>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, connection] { receive(socket, *connection); });
  }
}

void LoopbackListener::receive(QTcpSocket* socket, Connection& connection) {
  if (connection.answered) {
    socket->readAll();
    return;
  }
  connection.received += socket->readAll();
  const HttpRequestHead head = HttpRequestHead::parse(connection.received);
  if (head.state == HttpRequestHead::State::incomplete) return;
  connection.answered = true;
  if (head.state == HttpRequestHead::State::malformed) {
    respond(socket, "400 Bad Request", {});
    return;
  }
  if (head.method != "GET" || head.path() != "/callback" || answer_) {
    respond(socket, "404 Not Found", {});
    return;
  }
  const qsizetype question = head.target.indexOf('?');
  const FormFields query = formDecode(question < 0 ? QString() : QString::fromUtf8(head.target.mid(question + 1)));
  // A missing "state" gives an empty optional, which compares unequal as well.
  if (formValue(query, QStringLiteral("state")) != expectedState_) {
    respond(socket, "400 Bad Request", {});
    return;
  }
  // Set before the signal, because its receivers read answer(); the page is also written before
  // they can start closing the listener.
  answer_ = QStringLiteral("http://127.0.0.1:%1").arg(port()) + QString::fromUtf8(head.target);
  respond(socket, "200 OK", signInPage(!formValue(query, QStringLiteral("error")).has_value()));
  emit answered();
}

void LoopbackListener::respond(QTcpSocket* socket, const QByteArray& status, const QByteArray& body) {
  QByteArray response = "HTTP/1.1 " + status + "\r\n";
  if (!body.isEmpty()) response += "Content-Type: text/html; charset=utf-8\r\n";
  response += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  socket->write(response);
  // Closes only after the pending response bytes have been sent.
  socket->disconnectFromHost();
}

} // namespace velmo
