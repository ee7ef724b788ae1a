#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

namespace velmo::test {

// The real velmo-notes-service on 127.0.0.1 with a temporary data folder. The first start picks a free port
// (port 0) and learns it from the first line the service prints; later starts reuse that port and folder, so
// clients keep their base URL across a stop and a start. Stopped (SIGTERM) when destroyed.
class TestService {
public:
  // `binary`: the built service (VELMO_SERVICE_BIN in tests declared with SERVICE); `extraArgs` are passed on
  // every start (for example "--page-size", "50").
  explicit TestService(QString binary, QStringList extraArgs = {});
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  quint16 port() const { return port_; }
  QUrl baseUrl() const; // http://127.0.0.1:PORT
  QString dataDir() const { return dataDir_.path(); }
  // Everything the service has printed so far, on both channels, over all its starts.
  QByteArray output();

  void start(); // throws std::runtime_error when the service does not come up
  void stop();
  // Kills the process outright (SIGKILL): no shutdown, whatever it was doing.
  void crash();
  bool isRunning() const { return process_.state() != QProcess::NotRunning; }
  // Freezes the process (SIGSTOP): connections are still accepted by the kernel but nothing is answered.
  void suspend();
  void resume();

private:
  QString binary_;
  QStringList extraArgs_;
  QTemporaryDir dataDir_;
  QTemporaryDir outputDir_; // its error channel, kept apart from the data folder
  QByteArray printed_;
  QProcess process_;
  quint16 port_ = 0;
  bool suspended_ = false;
};

} // namespace velmo::test
