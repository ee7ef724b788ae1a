#pragma once

#include "core/auth/http_request_head.h"

#include <QByteArray>
#include <optional>

class QObject;
class QTcpSocket;

namespace velmo::test {

// One client connection through a test proxy and its own connection to the service: what the proxies in front of
// the service share. The proxy owns both sockets (as their parent) and decides what passes.
struct ProxyPipe {
  QTcpSocket* client = nullptr;
  QTcpSocket* upstream = nullptr;
  QByteArray pending; // client bytes not yet parsed into requests
  QByteArray outbox;  // bytes waiting for the upstream connection
  bool upgraded = false;

  // Writes to the service now, or once it is connected (behind what already waits).
  void forward(const QByteArray& bytes);
  // Sends what waited for the connection.
  void flushOutbox();
  // Ends both sides (aborted: reset, else closed in order) after cutting them off from `owner`, and leaves the
  // sockets to be deleted.
  void close(QObject* owner, bool abort);
};

// The next whole request at the front of `pending`, taken off it.
struct TakenRequest {
  HttpRequestHead head;
  QByteArray raw;
  bool websocketUpgrade() const;
};

// What the front of a pipe's pending bytes holds: nothing whole yet (nullopt; bytes stay), or a whole request.
// Bytes after an upgrade and bytes that are not HTTP are forwarded as they are and taken off (nullopt): the
// service answers what is malformed, not the proxy.
std::optional<TakenRequest> takeRequest(ProxyPipe& pipe);

} // namespace velmo::test
