/*
 * Runs the service as a child process on loopback and lets a test stop, kill, freeze and restart
 * it. The data folder and the reported port are kept between runs, so clients find the same
 * address and data after a restart. start() returns once the address has been printed, and throws
 * otherwise.
 */
#include "integration/support/test_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <stdexcept>

namespace velmo::test {

TestService::TestService(QString binary, QStringList extraArgs)
    : binary_(std::move(binary)), extraArgs_(std::move(extraArgs)) {
  if (!dataDir_.isValid()) throw std::runtime_error("no temporary folder for the service");
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  // Appending keeps the error output of earlier runs when the process is restarted.
  process_.setStandardErrorFile(QDir(outputDir_.path()).filePath(QStringLiteral("stderr")), QIODevice::Append);
  start();
}

TestService::~TestService() {
  stop();
}

QUrl TestService::baseUrl() const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

void TestService::start() {
  if (isRunning()) return;
  QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port_), QStringLiteral("--data"),
                   dataDir_.path()};
  args += extraArgs_;
  // A restart on the same port can race the old socket's release; try a few times.
  for (int attempt = 0; attempt < 20; ++attempt) {
    process_.start(binary_, args);
    if (!process_.waitForStarted(10'000)) throw std::runtime_error("velmo-notes-service did not start");
    QByteArray line;
    QElapsedTimer waited;
    waited.start();
    // Ends on a full line, after 15 seconds, or when the process exits. The short waits also let
    // QProcess notice an exit without an event loop.
    while (!line.contains('\n') && waited.elapsed() < 15'000 && process_.state() == QProcess::Running) {
      process_.waitForReadyRead(200);
      // The address may arrive in pieces. The buffer is new for each attempt, so an address
      // printed by an earlier run cannot match.
      line += process_.readAllStandardOutput();
    }
    printed_ += line;
    static const QRegularExpression kListening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    const auto match = kListening.match(QString::fromUtf8(line));
    if (match.hasMatch()) {
      port_ = static_cast<quint16>(match.captured(1).toUInt());
      suspended_ = false;
      return;
    }
    process_.kill();
    process_.waitForFinished(5'000);
    // Without a port from an earlier run there is no old socket to wait for, so the first failure
    // is final.
    if (port_ == 0) break;
    QThread::msleep(250);
  }
  throw std::runtime_error("velmo-notes-service did not report its address");
}

void TestService::stop() {
  if (!isRunning()) return;
  // A process halted by SIGSTOP does not handle SIGTERM until it continues; without this the wait
  // below would run its full ten seconds and end in a kill.
  if (suspended_) resume();
  process_.terminate();
  if (!process_.waitForFinished(10'000)) {
    process_.kill();
    process_.waitForFinished(5'000);
  }
}

QByteArray TestService::output() {
  // Reading drains the pipe, so the text is added to printed_ and repeated calls return it all.
  // Error output follows as a block, not interleaved by time.
  printed_ += process_.readAllStandardOutput();
  QFile errors(QDir(outputDir_.path()).filePath(QStringLiteral("stderr")));
  return printed_ + (errors.open(QIODevice::ReadOnly) ? errors.readAll() : QByteArray());
}

void TestService::crash() {
  if (!isRunning()) return;
  // SIGKILL also ends a suspended process, so no resume is needed first, and the service gets no
  // chance to shut down in order.
  process_.kill();
  process_.waitForFinished(10'000);
  suspended_ = false;
}

// While frozen, the process keeps its sockets open, so clients meet silence rather than a refused
// connection.
void TestService::suspend() {
  if (isRunning() && !suspended_) {
    ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP);
    suspended_ = true;
  }
}

void TestService::resume() {
  if (isRunning() && suspended_) {
    ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
    suspended_ = false;
  }
}

} // namespace velmo::test
