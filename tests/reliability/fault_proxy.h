#pragma once

#include "integration/support/proxy_pipe.h"

#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <memory>
#include <random>
#include <vector>

namespace velmo::test {

// A loopback TCP proxy in front of the service that misbehaves like a bad network, at random but repeatably from
// its seed: it drops requests before they arrive, loses answers after the service has acted on them, resets and
// truncates answers part way, delays requests, and answers bursts of requests with 503 itself. Live-channel
// connections are passed through and now and then reset. With the faults off it is a plain pipe.
class FaultProxy : public QObject {
public:
  // Each fault's chance per request, in percent.
  struct Rates {
    int dropRequest = 5;
    int loseAnswer = 5;
    int resetAnswer = 5;
    int truncateAnswer = 5;
    int delay = 10;
    int startBurst = 3; // then the next few requests get 503
    int resetLive = 2;  // per chunk passed on a live channel
  };

  FaultProxy(quint16 upstreamPort, quint32 seed);
  ~FaultProxy() override;

  QUrl baseUrl() const;
  void setFaults(bool on) { faulty_ = on; }
  void setRates(Rates rates) { rates_ = rates; }
  // How many faults were injected so far.
  int injected() const { return injected_; }
  // How many requests came through so far.
  int requests() const { return requests_; }

private:
  struct Pipe;
  enum class AnswerFault { none, lose, reset, truncate };

  void onConnection();
  void onClientData(Pipe* pipe);
  void onUpstreamData(Pipe* pipe);
  void close(Pipe* pipe, bool abort);
  bool roll(int percent);

  QTcpServer server_;
  quint16 upstreamPort_;
  std::mt19937 random_;
  Rates rates_;
  bool faulty_ = true;
  int burstLeft_ = 0;
  int injected_ = 0;
  int requests_ = 0;
  std::vector<std::unique_ptr<Pipe>> pipes_;
};

} // namespace velmo::test
