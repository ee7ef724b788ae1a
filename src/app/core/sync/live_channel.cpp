/*
 * Keeps at most one WebSocket open while the channel is wanted, driven by signals and four timers.
 * Socket errors, closures, a late handshake and a missing pong all funnel into onLost, which drops
 * the socket and arms the reconnect timer that leads back to connectNow. Every way of letting a
 * socket go during operation passes through takeSocket, so timers, the connected flag and signal
 * connections are reset together.
 */
#include "core/sync/live_channel.h"

#include "core/api/notes_api.h"

#include <QNetworkRequest>
#include <QWebSocket>
#include <algorithm>
#include <qcoro/qcorosignal.h>

namespace velmo {

void LiveChannel::LaterDeleter::operator()(QWebSocket* socket) const {
  // A socket is often dropped from inside one of its own signals.
  socket->deleteLater();
}

LiveChannel::LiveChannel(NotesApi& api, const SyncTimings& timings, QObject* parent)
    : QObject(parent), api_(api), timings_(timings) {
  connectTimer_.setSingleShot(true);
  reconnectTimer_.setSingleShot(true);
  pongTimer_.setSingleShot(true);
  connect(&pongTimer_, &QTimer::timeout, this, &LiveChannel::onPongMissing);
  connect(&connectTimer_, &QTimer::timeout, this, &LiveChannel::onLost);
  connect(&pingTimer_, &QTimer::timeout, this, &LiveChannel::onPingTick);
  connect(&reconnectTimer_, &QTimer::timeout, this, &LiveChannel::connectNow);
}

LiveChannel::~LiveChannel() {
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
  }
}

// The clamp keeps the shift in range: 5 attempts give 32, while 6 give 64, cut to 60.
int LiveChannel::reconnectDelaySeconds(int attempts) {
  return std::min(1 << std::clamp(attempts, 0, kMaxAttempts), kMaxDelaySeconds);
}

void LiveChannel::start() {
  live_ = true;
  connectNow();
}

void LiveChannel::connectNow() {
  const auto& token = api_.token();
  if (!live_ || socket_ || !token) return;
  socket_ = SocketPtr(new QWebSocket());
  QWebSocket* socket = socket_.get();
  socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
  socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
  connect(socket, &QWebSocket::connected, this, &LiveChannel::onConnected);
  connect(socket, &QWebSocket::disconnected, this, &LiveChannel::onLost);
  connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &LiveChannel::onLost);
  connect(socket, &QWebSocket::textMessageReceived, this, &LiveChannel::textMessage);
  connect(socket, &QWebSocket::pong, &pongTimer_, &QTimer::stop);

  QNetworkRequest request(api_.wsUri());
  request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
  // Armed before open, so that a failure reported from inside open still finds the timer running
  // and stops it.
  connectTimer_.start(timings_.connectLimit);
  socket->open(request);
}

void LiveChannel::onConnected() {
  connectTimer_.stop();
  connected_ = true;
  attempts_ = 0;
  pingTimer_.start(timings_.ping);
  emit connected();
}

void LiveChannel::onPingTick() {
  // While a pong is awaited no new ping goes out: restarting the timer would keep postponing its
  // deadline.
  if (!socket_ || pongTimer_.isActive()) return;
  pongTimer_.start(timings_.pongLimit);
  socket_->ping();
}

void LiveChannel::onPongMissing() {
  pongMissing_ = true;
  onLost();
  pongMissing_ = false;
}

LiveChannel::SocketPtr LiveChannel::takeSocket() {
  connectTimer_.stop();
  pingTimer_.stop();
  pongTimer_.stop();
  connected_ = false;
  // Without this, the abort or close that follows would report back here as another loss.
  if (socket_) socket_->disconnect(this);
  return std::move(socket_);
}

void LiveChannel::onLost() {
  // Read first, because takeSocket clears the flag that picks the signal below.
  const bool wasConnected = connected_;
  if (SocketPtr lost = takeSocket()) lost->abort();
  if (!live_ || reconnectTimer_.isActive()) return;
  const int seconds = reconnectDelaySeconds(attempts_);
  // Raised after the wait is computed, so the first loss after a success waits 1 unit, the next 2.
  attempts_ = std::min(attempts_ + 1, kMaxAttempts);
  emit reconnectScheduled(seconds);
  reconnectTimer_.start(timings_.backoffUnit * seconds);
  if (wasConnected && pongMissing_)
    emit unanswered();
  else if (wasConnected)
    emit dropped();
  else
    emit connectFailed();
}

QCoro::Task<> LiveChannel::stop() {
  live_ = false;
  reconnectTimer_.stop();
  SocketPtr socket = takeSocket();
  if (!socket || socket->state() == QAbstractSocket::UnconnectedState) co_return;
  socket->close();
  // Waits only if close has not already finished, since a signal emitted earlier would be missed.
  // The coroutine owns the socket meanwhile, and closeLimit bounds the wait.
  if (socket->state() != QAbstractSocket::UnconnectedState)
    co_await qCoro(socket.get(), &QWebSocket::disconnected, timings_.closeLimit);
}

} // namespace velmo
