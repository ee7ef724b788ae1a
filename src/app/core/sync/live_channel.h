#pragma once

#include "core/sync/sync_timings.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QWebSocket;

namespace velmo {

class NotesApi;

// The WebSocket to the notes service that announces changes made elsewhere. It authenticates with the
// device's bearer token on the handshake, keeps itself alive with pings, and after any loss reconnects with
// waits of 1, 2, 4 … 60 seconds (back to 1 after a successful connection) for as long as it is wanted.
// Its failures only lead to reconnects; the loss of an established connection is also announced (dropped).
class LiveChannel : public QObject {
  Q_OBJECT

public:
  static constexpr int kMaxAttempts = 6;
  static constexpr int kMaxDelaySeconds = 60;
  // The service sends only short event notices; anything larger drops the channel (which then reconnects)
  // instead of being collected in memory.
  static constexpr quint64 kMaxMessageBytes = 64 * 1024;
  // The longest wait a refusal of the channel (429 or 503 with Retry-After) is followed for.
  static constexpr int kMaxRefusalWaitSeconds = 600;

  LiveChannel(NotesApi& api, const SyncTimings& timings, QObject* parent = nullptr);
  ~LiveChannel() override;

  // Wanted from now on: connects unless already connected or connecting, or no token is set.
  void start();
  // Not wanted any more: no reconnect; the socket is closed and the returned task ends when it has closed.
  QCoro::Task<> stop();

  bool isWanted() const { return live_; }
  bool isConnected() const { return connected_; }

  // The wait before the next reconnect after `attempts` failed ones: min(2^attempts, 60) seconds.
  static int reconnectDelaySeconds(int attempts);
  // The wait in seconds a refusal of the opening handshake asks for: status 429 or 503 with a Retry-After of
  // seconds, at most kMaxRefusalWaitSeconds. None for any other answer. `head`: the status line and headers.
  static std::optional<int> refusalWaitSeconds(const QByteArray& head);

signals:
  void connected();
  // An established connection was lost while the channel is still wanted (the service went away, or the network).
  void dropped();
  // A connection attempt failed (refused, timed out or closed before it was established).
  void connectFailed();
  // An established connection was dropped because a ping went unanswered: the service or the network is silent.
  void unanswered();
  void textMessage(const QString& text);
  // A reconnect will be tried after `seconds` back-off units.
  void reconnectScheduled(int seconds);

private:
  struct LaterDeleter {
    void operator()(QWebSocket* socket) const;
  };
  using SocketPtr = std::unique_ptr<QWebSocket, LaterDeleter>;

  void connectNow();
  void onConnected();
  void onLost();
  void scheduleReconnect(std::optional<int> refusalWait);
  // QWebSocket reports a refused handshake without its headers: the handshake is made once more by hand to read
  // the wait the refusal asks for, then the reconnect is scheduled.
  QCoro::Task<> reconnectAfterRefusal();
  void onPingTick();
  void onPongMissing();
  SocketPtr takeSocket();

  NotesApi& api_;
  const SyncTimings timings_;
  bool live_ = false;
  bool connected_ = false;
  bool pongMissing_ = false; // the loss being handled is an unanswered ping
  bool probing_ = false;     // reading the wait of a refused handshake; the reconnect follows it
  int attempts_ = 0;
  SocketPtr socket_;
  QTimer connectTimer_;
  QTimer pingTimer_;
  QTimer pongTimer_;
  QTimer reconnectTimer_;
};

} // namespace velmo
