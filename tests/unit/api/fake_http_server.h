#pragma once

#include <QByteArray>
#include <QMap>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

class QTcpSocket;

namespace velmo::test {

struct FakeRequest {
  QByteArray method;
  QByteArray target;                    // path and query as sent
  QMap<QByteArray, QByteArray> headers; // names lower-cased
  QByteArray body;
};

// A loopback HTTP/1.1 server whose answers a test scripts byte for byte: the handler returns the whole raw
// response, or nothing to leave the request hanging (a stalled service).
class FakeHttpServer : public QObject {
public:
  using Handler = std::function<std::optional<QByteArray>(const FakeRequest&)>;

  explicit FakeHttpServer(Handler handler);

  QUrl url(const QString& path = {}) const;
  const std::vector<FakeRequest>& requests() const { return requests_; }
  int connections() const { return connections_; }
  void setHandler(Handler handler) { handler_ = std::move(handler); }

  static QByteArray response(int status, const QByteArray& body, const QByteArray& contentType = "application/json",
                             const QList<QPair<QByteArray, QByteArray>>& extraHeaders = {});

private:
  void onConnection();
  void onReadable(QTcpSocket* socket);

  QTcpServer server_;
  Handler handler_;
  std::vector<FakeRequest> requests_;
  QMap<QTcpSocket*, QByteArray> pending_;
  int connections_ = 0;
};

} // namespace velmo::test
