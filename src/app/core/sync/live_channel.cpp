/*
 * Keeps one WebSocket to the service open for as long as the channel is live. An attempt ends in
 * onConnected, which starts the ping cycle, or in onLost, which gives up the socket and arms the
 * reconnect timer, whose timeout tries again. A handshake refused with 429 or 503 takes a detour
 * through a second, hand-written handshake that reads how long the service wants to be left alone.
 * A null socket_ means no attempt or connection exists, and live_ decides whether a loss leads to
 * another attempt.
 */
#include "core/sync/live_channel.h"

#include "core/api/notes_api.h"
#include "core/system/launch_detached.h"

#include <QDeadlineTimer>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslSocket>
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
  // These three time a single wait each; pingTimer_ stays repeating.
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
    // Cut off first, so that abort() cannot call onLost on an object being destroyed.
    socket_->disconnect(this);
    socket_->abort();
  }
}

int LiveChannel::reconnectDelaySeconds(int attempts) {
  // Doubles per attempt: 0 gives 1, 1 gives 2, 3 gives 8, up to the cap. Clamping first keeps the
  // shift in range.
  return std::min(1 << std::clamp(attempts, 0, kMaxAttempts), kMaxDelaySeconds);
}

std::optional<int> LiveChannel::refusalWaitSeconds(const QByteArray& head) {
  const QList<QByteArray> lines = head.split('\n');
  const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
  if (status.size() < 2 || !status[0].startsWith("HTTP/") || (status[1] != "429" && status[1] != "503"))
    return std::nullopt;
  for (const QByteArray& line : lines) {
    const qsizetype colon = line.indexOf(':');
    if (colon < 0 || line.left(colon).trimmed().toLower() != "retry-after") continue;
    bool ok = false;
    // Lines were split at '\n' only, so trimming also removes the '\r'. "Retry-After: 30" gives
    // 30.
    const int seconds = line.mid(colon + 1).trimmed().toInt(&ok);
    if (!ok || seconds < 0) return std::nullopt; // a date, or nonsense: the ordinary wait
    return std::min(seconds, kMaxRefusalWaitSeconds);
  }
  return std::nullopt;
}

namespace {

// The status line and headers the service answers an opening handshake with, read on a connection of its own and
// closed at once (also when the service accepts). Empty when nothing came within `limit`.
QCoro::Task<QByteArray> handshakeHead(QUrl uri, QByteArray token, std::chrono::milliseconds limit) {
  QSslSocket socket;
  // One deadline covers both connecting and reading, so each wait gets only what the earlier ones
  // left.
  const QDeadlineTimer deadline(limit);
  const bool secure = uri.scheme() == QLatin1String("wss");
  if (secure)
    socket.connectToHostEncrypted(uri.host(), static_cast<quint16>(uri.port(443)));
  else
    socket.connectToHost(uri.host(), static_cast<quint16>(uri.port(80)));
  co_await qCoro(&socket, secure ? &QSslSocket::encrypted : &QSslSocket::connected,
                 std::chrono::milliseconds(deadline.remainingTime()));
  // The wait also ends by timeout, so the socket's state tells whether it succeeded.
  if (!(secure ? socket.isEncrypted() : socket.state() == QAbstractSocket::ConnectedState)) co_return {};
  const QString path =
      uri.path(QUrl::FullyEncoded) + (uri.hasQuery() ? u'?' + uri.query(QUrl::FullyEncoded) : QString());
  QByteArray request = "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: " + uri.authority().toUtf8() +
                       "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nAuthorization: Bearer " +
                       token + "\r\n\r\n";
  socket.write(request);
  QByteArray head;
  while (!head.contains("\r\n\r\n") && head.size() < 16 * 1024 && !deadline.hasExpired()) {
    // Waits only when nothing is buffered, since readyRead for bytes already here may have fired
    // before.
    if (socket.bytesAvailable() == 0)
      co_await qCoro(&socket, &QIODevice::readyRead, std::chrono::milliseconds(deadline.remainingTime()));
    if (socket.bytesAvailable() == 0) break;
    head += socket.readAll();
  }
  socket.abort();
  co_return head.left(head.indexOf("\r\n\r\n"));
}

} // namespace

void LiveChannel::start() {
  live_ = true;
  connectNow();
}

void LiveChannel::connectNow() {
  const auto& token = api_.token();
  // Repeated calls are harmless: an existing socket is kept. Without a token no timer is armed
  // either.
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
  // Covers the whole opening; when it runs out, onLost treats the attempt as failed.
  connectTimer_.start(timings_.connectLimit);
  socket->open(request);
}

void LiveChannel::onConnected() {
  connectTimer_.stop();
  connected_ = true;
  // The next loss starts again from the shortest delay.
  attempts_ = 0;
  pingTimer_.start(timings_.ping);
  emit connected();
}

void LiveChannel::onPingTick() {
  // A ping is still unanswered; restarting the timer here would push its deadline back.
  if (!socket_ || pongTimer_.isActive()) return;
  pongTimer_.start(timings_.pongLimit);
  socket_->ping();
}

void LiveChannel::onPongMissing() {
  // Read by onLost within this call, to emit unanswered() instead of dropped().
  pongMissing_ = true;
  onLost();
  pongMissing_ = false;
}

LiveChannel::SocketPtr LiveChannel::takeSocket() {
  connectTimer_.stop();
  pingTimer_.stop();
  pongTimer_.stop();
  connected_ = false;
  // Without this, aborting or closing the socket would call onLost again through its signals.
  if (socket_) socket_->disconnect(this);
  return std::move(socket_);
}

void LiveChannel::onLost() {
  // Must be read before takeSocket() resets it, as must the socket's error text.
  const bool wasConnected = connected_;
  // A refused handshake names its status in the error text, though not the wait that came with it.
  const QString why = socket_ ? socket_->errorString() : QString();
  const bool refused = !wasConnected && (why.contains(QLatin1String("429")) || why.contains(QLatin1String("503")));
  if (SocketPtr lost = takeSocket()) lost->abort();
  // After stop(), or with a wait or probe already under way, a loss neither schedules nor reports
  // anything.
  if (!live_ || reconnectTimer_.isActive() || probing_) return;
  if (refused)
    launchDetached(QStringLiteral("LiveChannel::reconnectAfterRefusal"), reconnectAfterRefusal());
  else
    scheduleReconnect(std::nullopt);
  if (wasConnected && pongMissing_)
    emit unanswered();
  else if (wasConnected)
    emit dropped();
  else
    emit connectFailed();
}

void LiveChannel::scheduleReconnect(std::optional<int> refusalWait) {
  const int seconds = refusalWait.value_or(reconnectDelaySeconds(attempts_));
  // Counted after the delay is taken, so the first wait uses the old count. A wait set by the
  // service counts as an attempt too.
  attempts_ = std::min(attempts_ + 1, kMaxAttempts);
  emit reconnectScheduled(seconds);
  reconnectTimer_.start(timings_.backoffUnit * seconds);
}

QCoro::Task<> LiveChannel::reconnectAfterRefusal() {
  const auto& token = api_.token();
  if (!token) co_return;
  probing_ = true;
  // The channel may be destroyed during the probe, so no member is touched afterwards until this
  // is checked.
  const QPointer<LiveChannel> self(this);
  const QByteArray head = co_await handshakeHead(api_.wsUri(), token->toUtf8(), timings_.connectLimit);
  if (!self) co_return;
  probing_ = false;
  // stop() or a new start() may have come during the probe; then no reconnect is scheduled from
  // here.
  if (!live_ || socket_ || reconnectTimer_.isActive()) co_return;
  scheduleReconnect(refusalWaitSeconds(head));
}

QCoro::Task<> LiveChannel::stop() {
  // Cleared first, so that a probe still running schedules nothing when it returns.
  live_ = false;
  reconnectTimer_.stop();
  SocketPtr socket = takeSocket();
  if (!socket || socket->state() == QAbstractSocket::UnconnectedState) co_return;
  socket->close();
  // Waits only if closing is still in progress, as disconnected would not come again. The local
  // pointer keeps the socket alive meanwhile.
  if (socket->state() != QAbstractSocket::UnconnectedState)
    co_await qCoro(socket.get(), &QWebSocket::disconnected, timings_.closeLimit);
}

} // namespace velmo
