#pragma once

#include "integration/support/proxy_pipe.h"

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

namespace velmo::test {

// One HTTP request as it passed through the proxy.
struct ProxiedRequest {
  QByteArray method;
  QByteArray target; // path and query
  QByteArray body;
};

// A loopback proxy in front of the service that lets a test watch, hold or replace requests: every HTTP request
// is shown to `onRequest` before it is forwarded (the test may change local state there, or answer in the
// service's place by returning a whole raw response). Upgraded connections (the live channel) are piped through
// unchanged, and the test can push extra text frames to them.
class ServiceProxy : public QObject {
public:
  using Hook = std::function<std::optional<QByteArray>(const ProxiedRequest&)>;

  ServiceProxy(quint16 upstreamPort, Hook onRequest = {});
  ~ServiceProxy() override;

  QUrl baseUrl() const;
  void setHook(Hook onRequest) { hook_ = std::move(onRequest); }
  const std::vector<ProxiedRequest>& requests() const { return requests_; }
  // Requests seen so far with this method whose target starts with `prefix`.
  std::vector<ProxiedRequest> requestsTo(const QByteArray& method, const QByteArray& prefix) const;
  // A text frame to every open live channel, as if the service had sent it.
  void sendLiveText(const QByteArray& text);
  int liveConnections() const;

  // What the proxy lets through: everything, everything but the live channel, or nothing (as if the service had
  // gone away). Narrowing it closes the connections it no longer lets through, kept-alive ones included. `silence`
  // closes nothing and answers nothing, as a pulled cable looks from the device.
  enum class Admit { everything, plainRequests, nothing, silence };
  void setAdmit(Admit admit);

  // A raw HTTP/1.1 response with a body.
  static QByteArray response(int status, const QByteArray& body, const QByteArray& contentType = "application/json");

private:
  using Pipe = ProxyPipe;
  void onConnection();
  void onClientData(Pipe* pipe);
  void close(Pipe* pipe);

  QTcpServer server_;
  quint16 upstreamPort_;
  Hook hook_;
  Admit admit_ = Admit::everything;
  std::vector<ProxiedRequest> requests_;
  std::vector<std::unique_ptr<Pipe>> pipes_; // removed when either side closes
};

} // namespace velmo::test
