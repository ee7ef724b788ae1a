#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace velmo {

// A one-shot HTTP listener on 127.0.0.1 that takes the identity provider's redirect. The first
// "GET /callback" that carries the expected "state" is taken as the answer and gets the result page; a
// callback without it gets 400 (any local program can reach the port, and must not end a sign-in), every
// other request 404, and anything that is not an HTTP request 400. None of these ends the wait.
class LoopbackListener : public QObject {
  Q_OBJECT

public:
  explicit LoopbackListener(QString expectedState, QObject* parent = nullptr);
  ~LoopbackListener() override;

  // Binds to 127.0.0.1 on a port the system picks; throws std::runtime_error when that fails.
  void listen();
  quint16 port() const;
  bool isListening() const;

  // "http://127.0.0.1:<port>" + the path and query of the callback request, once one arrived.
  const std::optional<QString>& answer() const { return answer_; }

  // Stops accepting, drops open connections after `delay` and deletes itself; the browser still gets the
  // page that was already written.
  void closeAfter(std::chrono::milliseconds delay);

signals:
  void answered();

private:
  // One browser connection: what it sent so far, and whether it has been answered (one request each).
  struct Connection {
    QByteArray received;
    bool answered = false;
  };

  void accept();
  void receive(QTcpSocket* socket, Connection& connection);
  void respond(QTcpSocket* socket, const QByteArray& status, const QByteArray& body);
  void close();

  QString expectedState_;
  QTcpServer* server_;
  std::optional<QString> answer_;
};

} // namespace velmo
